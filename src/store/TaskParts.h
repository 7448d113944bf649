#pragma once

#include <QFlags>

// The parts of a task that the editor changes and a save writes one by one.
// The reminder is one part: the task's flag with its latest row's date,
// time and type.
enum class TaskPart {
    Subject = 0x01,
    DueDate = 0x02,
    StartDate = 0x04,
    Category = 0x08,
    Status = 0x10,
    Notes = 0x20,
    Reminder = 0x40,
};
Q_DECLARE_FLAGS(TaskParts, TaskPart)
Q_DECLARE_OPERATORS_FOR_FLAGS(TaskParts)

inline constexpr TaskParts allTaskParts = TaskPart::Subject | TaskPart::DueDate | TaskPart::StartDate
    | TaskPart::Category | TaskPart::Status | TaskPart::Notes | TaskPart::Reminder;

// The parts in which two records differ, and a record's parts taken from
// another, for any T whose static eachPart(F) calls F(part, &T::member...)
// for each part with the members that hold it.
template<typename T>
TaskParts differingParts(const T &a, const T &b)
{
    TaskParts parts;
    T::eachPart([&](TaskPart part, auto... members) {
        if (((a.*members != b.*members) || ...))
            parts |= part;
    });
    return parts;
}

template<typename T>
void takeParts(T &to, const T &from, TaskParts parts)
{
    T::eachPart([&](TaskPart part, auto... members) {
        if (parts & part)
            ((to.*members = from.*members), ...);
    });
}
