/*
 * Links a date picker to a check box so a task may have no due date. Unticking keeps the shown
 * date in m_kept and parks the picker on a "None" day; ticking brings the kept date back. date()
 * trusts the box, not the picker.
 */
#include "app/DueDateChoice.h"

#include <QCheckBox>
#include <QDateEdit>

DueDateChoice::DueDateChoice(QDateEdit *picker, QCheckBox *hasDate)
    : QObject(hasDate)
    , m_picker(picker)
    , m_hasDate(hasDate)
    , m_earliest(picker->minimumDate())
{
    // apply runs only on toggles, so calling setChecked with an unchanged state does nothing.
    connect(hasDate, &QCheckBox::toggled, this, &DueDateChoice::apply);
}

QDate DueDateChoice::date() const
{
    return m_hasDate->isChecked() ? m_picker->date() : QDate();
}

void DueDateChoice::setDate(const QDate &due, const QDate &otherwise)
{
    if (due.isValid()) {
        m_hasDate->setChecked(true);
        m_picker->setDate(due);
    } else if (!m_hasDate->isChecked()) {
        // With the box already unticked no toggle will fire, so OTHERWISE is only stored for the
        // next tick.
        m_kept = otherwise;
    } else {
        // The date is set before unticking so that apply keeps OTHERWISE as the date to bring
        // back.
        m_picker->setDate(otherwise);
        m_hasDate->setChecked(false);
    }
}

void DueDateChoice::apply(bool hasDate)
{
    // "None" is the picker's special value: a day before any it offers, so
    // that no date the user picks ever reads as none.
    const QDate none = m_earliest.addDays(-1);
    if (hasDate) {
        m_picker->setSpecialValueText(QString());
        m_picker->setMinimumDate(m_earliest);
        m_picker->setDate(m_kept.isValid() ? m_kept : m_earliest);
    } else {
        m_kept = m_picker->date();
        m_picker->setMinimumDate(none);
        m_picker->setSpecialValueText(QStringLiteral("None"));
        m_picker->setDate(none);
    }
    m_picker->setEnabled(hasDate);
}
