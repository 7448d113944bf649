#pragma once

#include <QDate>
#include <QObject>

class QCheckBox;
class QDateEdit;

// The editor's due date, which a task may lack: the check box before the
// date box says whether it has one. Unticked, the date box is disabled and
// reads "None"; ticked again, it shows the date it showed before.
class DueDateChoice final : public QObject
{
public:
    // Owned by HASDATE, the check box beside PICKER (a date picker set up).
    DueDateChoice(QDateEdit *picker, QCheckBox *hasDate);

    // The due date; null when the task has none.
    QDate date() const;
    // Shows DUE; a null DUE unticks the box, and ticking it then shows
    // OTHERWISE.
    void setDate(const QDate &due, const QDate &otherwise);

private:
    void apply(bool hasDate);

    QDateEdit *m_picker;
    QCheckBox *m_hasDate;
    QDate m_earliest; // the picker's own least date
    QDate m_kept;     // shown again when the box is ticked
};
