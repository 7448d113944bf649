#pragma once

#include "ical/VtodoTask.h"

#include <QHash>
#include <QStringList>
#include <optional>

class Connection;

// Writes tasks that came as VTODOs into the database: the task row, its
// reminder rows and its identity, through the same store code as the
// windows. Joins the caller's transaction, which rolls back a write that
// fails half-way; without one, each write is a transaction of its own.
class VtodoWriter
{
public:
    explicit VtodoWriter(Connection &connection);

    // Adds TASK, or rewrites task EXISTING with it (its reminder rows
    // replaced by the alarm's); gives the task's key, or nothing when the
    // file's status table has no "Not Started" to fall back on. The task
    // keeps TASK's UID and last-modified time (now when it has none).
    std::optional<qint64> write(const VtodoTask &task, std::optional<qint64> existing);

    // The categories made on the way, in order.
    const QStringList &categoriesAdded() const { return m_categoriesAdded; }

private:
    std::optional<int> statusId(const QString &name) const;
    int categoryId(const QString &name);
    void writeAlarm(qint64 taskId, const VtodoAlarm &alarm, bool flagSet);

    Connection &m_connection;
    QHash<QString, int> m_statuses;
    QHash<QString, int> m_categories; // by upper-case name
    QHash<QString, int> m_categoriesAsWritten;
    QStringList m_categoriesAdded;
    bool m_snoozeTables = false;
    bool m_identityTable = false;
};
