#include "platform/DatePicker.h"

#include <QDateEdit>
#include <QLocale>

void DatePicker::setUp(QDateEdit *picker)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    picker->setLocale(us);
    picker->setDisplayFormat(QStringLiteral("dd-MMM-yyyy"));
    // The pop-up calendar takes the picker's locale when it is first shown;
    // making it now would cost every window start a calendar per picker.
    picker->setCalendarPopup(true);
    picker->setMinimumDate(QDate(1753, 1, 1));
    picker->setMaximumDate(QDate(9999, 12, 31));
}
