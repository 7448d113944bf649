#include "platform/DatePicker.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>

void DatePicker::setUp(QDateEdit *picker)
{
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    picker->setLocale(us);
    picker->setDisplayFormat(QStringLiteral("dd-MMM-yyyy"));
    picker->setCalendarPopup(true);
    picker->calendarWidget()->setLocale(us);
    picker->setMinimumDate(QDate(1753, 1, 1));
    picker->setMaximumDate(QDate(9999, 12, 31));
}
