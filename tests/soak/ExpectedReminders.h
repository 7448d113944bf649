#pragma once

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// The reminder rows a run of the program should leave, worked out with date
// arithmetic of the test's own: which rows come due in a minute, the next
// occurrence each fired chain row gets (a snoozed copy and a type that does
// not recur get none), snoozed copies, dismissals and the catch-up of chains
// that fell behind before the start.
class ExpectedReminders
{
public:
    struct Row
    {
        qint64 task = 0;
        QString type;
        QDateTime due; // invalid: the row has no time and never comes due
        bool snoozed = false; // a snoozed copy fires once
    };

    // One step of TYPE from FROM: a day, a week, or a calendar month or year
    // with the day clamped to the month's last; nothing for any other type.
    static std::optional<QDateTime> step(const QString &type, const QDateTime &from);
    // "task|type|yyyy-MM-dd HH:mm:ss", or "null" for a row without a time.
    static QString text(const Row &row);

    void add(const Row &row);
    void setReminderOn(qint64 task) { m_on.insert(task); }
    // A completed task never reminds: its rows neither fire nor catch up.
    void setCompleted(qint64 task) { m_completed.insert(task); }

    // The rows due in the minutes FROM to TO, both included, in the order
    // they come; each has written its next occurrence when this returns.
    std::vector<Row> fire(const QDateTime &from, const QDateTime &to);
    // Gives every chain (task, recurring type, time of day) of a task whose
    // reminder is on, whose latest row lies before UNTIL, its first
    // occurrence at or after UNTIL.
    void catchUp(const QDateTime &until);
    // Every row of the task goes and its reminder is off.
    void dismiss(qint64 task);

    // All rows as text, sorted.
    QStringList rows() const;
    bool reminderOn(qint64 task) const { return m_on.contains(task); }

private:
    // The next occurrence, unless the very row is there already.
    void addNextOccurrence(const Row &row, const QDateTime &next);
    bool contains(const Row &row) const;

    std::vector<Row> m_rows; // in the order they were written
    QSet<qint64> m_on;
    QSet<qint64> m_completed;
};
