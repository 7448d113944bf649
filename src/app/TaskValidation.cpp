#include "app/TaskValidation.h"

#include "store/ReminderTime.h"

namespace TaskValidation {

std::optional<Failure> firstFailure(const TaskEditorValues &v, const QDate &today)
{
    const auto edited = [&v](TaskParts parts) { return bool(v.edited & parts); };
    // A subject of blanks is still a subject.
    if (edited(TaskPart::Subject) && v.subject.isEmpty())
        return Failure{QStringLiteral("Enter your subject"), Field::Subject};
    if (v.isNew && v.startDate < today)
        return Failure{QStringLiteral("Start date can't be less than current date"), Field::StartDate};
    // Without a due date there is nothing to be late for.
    const bool due = v.dueDate.isValid();
    if (edited(TaskPart::StartDate | TaskPart::DueDate) && due && v.startDate > v.dueDate)
        return Failure{QStringLiteral("Due date can't be less than start date"), Field::DueDate};
    if (edited(TaskPart::Category) && v.categoryIndex <= 0)
        return Failure{QStringLiteral("Enter category"), Field::Category};
    if (edited(TaskPart::Status) && v.statusIndex <= 0)
        return Failure{QStringLiteral("Enter status"), Field::Status};
    if (!v.reminderChecked || !edited(TaskPart::Reminder))
        return std::nullopt;
    // The reminder is checked even for a completed task, which then gets none.
    if (v.reminderDateEdited && due && v.reminderDate > v.dueDate)
        return Failure{QStringLiteral("Due date can't be less than reminder date"), Field::ReminderDate};
    if (v.reminderDateEdited && v.reminderDate < v.startDate)
        return Failure{QStringLiteral("Reminder date can't be less than start date"), Field::ReminderDate};
    if (v.reminderTime.isEmpty() || !ReminderTime::read(v.reminderTime))
        return Failure{QStringLiteral("Choose reminder time"), Field::ReminderTime};
    // The type list is never shown; the check box is what sets the type.
    if (v.reminderType == QLatin1String(".."))
        return Failure{QStringLiteral("Enter reminder type"), Field::Reminder};
    return std::nullopt;
}

} // namespace TaskValidation
