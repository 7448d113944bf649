/*
 * Gives each task a UID and a last-modified time, stored in the TaskIdentity table. ensure()
 * creates that table and five triggers whenever any of the six is missing. From then on, SQL
 * itself stamps LastModified on each real change to a task, to its reminder rows or to its
 * category's name. assignMissing() and assign() hand out UIDs in bulk or for one task, and set()
 * writes a row exactly as given. The finders read rows back, and toStored() and parseStored()
 * convert between QDateTime and the stored UTC text, with a hand-written path for the one form the
 * triggers write.
 */
#include "store/TaskIdentity.h"

#include "store/Connection.h"
#include "store/DateText.h"
#include "store/Transaction.h"

#include <QUuid>

namespace {

// With 'now', strftime gives the current UTC time in the same 20-character form that toStored()
// writes and parseWritten() reads.
const QString nowSql = QStringLiteral("strftime('%Y-%m-%dT%H:%M:%SZ', 'now')");
// Each trigger appends its own WHERE clause to this text, so one UPDATE serves every trigger.
const QString touchSql = QStringLiteral("UPDATE TaskIdentity SET LastModified = ") + nowSql;

// A version 4 UUID from SQLite's own randomness, for rows made in bulk.
const QString uuidSql = QStringLiteral(
    "lower(hex(randomblob(4)) || '-' || hex(randomblob(2)) || '-4' || substr(hex(randomblob(2)), 2) || '-'"
    " || substr('89AB', 1 + (abs(random()) % 4), 1) || substr(hex(randomblob(2)), 2) || '-'"
    " || hex(randomblob(6)))");

// ensure() compares how many of these are present with the size of this list, so the list and the
// six placeholders in its query must match.
const QStringList &objectNames()
{
    static const QStringList names = {
        QStringLiteral("TaskIdentity"),           QStringLiteral("TaskIdentity_TaskChanged"),
        QStringLiteral("TaskIdentity_ReminderAdded"), QStringLiteral("TaskIdentity_ReminderChanged"),
        QStringLiteral("TaskIdentity_ReminderRemoved"), QStringLiteral("TaskIdentity_CategoryRenamed"),
    };
    return names;
}

// With IF NOT EXISTS on each statement, running the whole list again when only some objects exist
// adds the missing ones and leaves the rest as they are.
const QStringList &createStatements()
{
    // ReminderChanged stamps both the old and the new TaskId, so a reminder moved to another task
    // marks both tasks. CategoryRenamed stamps every task in the renamed category, because none of
    // those task rows change themselves.
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS TaskIdentity (TaskId INTEGER PRIMARY KEY,"
                       " Uid TEXT NOT NULL UNIQUE, LastModified TEXT NOT NULL)"),
        // Saving a task unchanged is no change.
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS TaskIdentity_TaskChanged AFTER UPDATE ON TaskMaster"
                       " WHEN old.Subject IS NOT new.Subject OR old.DueDate IS NOT new.DueDate"
                       " OR old.StartDate IS NOT new.StartDate OR old.CategoryId IS NOT new.CategoryId"
                       " OR old.StatusId IS NOT new.StatusId OR old.Notes IS NOT new.Notes"
                       " OR old.Reminder IS NOT new.Reminder BEGIN ")
            + touchSql + QStringLiteral(" WHERE TaskId = new.TaskId; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS TaskIdentity_ReminderAdded AFTER INSERT ON ReminderMaster BEGIN ")
            + touchSql + QStringLiteral(" WHERE TaskId = new.TaskId; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS TaskIdentity_ReminderChanged AFTER UPDATE ON ReminderMaster BEGIN ")
            + touchSql + QStringLiteral(" WHERE TaskId IN (old.TaskId, new.TaskId); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS TaskIdentity_ReminderRemoved AFTER DELETE ON ReminderMaster BEGIN ")
            + touchSql + QStringLiteral(" WHERE TaskId = old.TaskId; END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS TaskIdentity_CategoryRenamed AFTER UPDATE OF Category"
                       " ON CategoryMaster WHEN old.Category IS NOT new.Category BEGIN ")
            + touchSql
            + QStringLiteral(" WHERE TaskId IN (SELECT TaskId FROM TaskMaster WHERE CategoryId = new.CategoryId); END"),
    };
    return statements;
}

// The form the triggers and toStored() write, "yyyy-MM-ddTHH:mm:ssZ", read
// by hand (an export reads one per task); invalid for any other text.
QDateTime parseWritten(const QString &text)
{
    // Separators must sit at positions 4, 7, 10, 13, 16 and 19, with digits between them. Any
    // other length or layout goes to the slower ISO parser in parseStored().
    if (text.size() != 20 || text[4] != u'-' || text[7] != u'-' || text[10] != u'T' || text[13] != u':'
        || text[16] != u':' || text[19] != u'Z')
        return {};
    using DateText::digitsAt;
    const QDate date(digitsAt(text, 0, 4), digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
    // A month, day, hour or similar field out of range makes the QDate or QTime invalid. Years
    // below 1 are refused as well, matching the range toStored() writes by hand.
    if (!date.isValid() || !time.isValid() || date.year() < 1)
        return {};
    // The trailing Z means UTC, so the value is built in UTC rather than in local time.
    return QDateTime(date, time, Qt::UTC);
}

} // namespace

namespace TaskIdentity {

bool exists(Connection &connection)
{
    return !connection
                .query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'TaskIdentity'"))
                .isEmpty();
}

void ensure(Connection &connection)
{
    QVariantList names;
    for (const QString &name : objectNames())
        names << name;
    // One query counts how many of the six names exist as a table or a trigger. When all six are
    // present nothing is run, so the common case costs one read.
    const ResultSet present = connection.query(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type IN ('table', 'trigger') AND name IN (?, ?, ?, ?, ?, ?)"),
        names);
    if (present.value(0, 0).toInt() == int(objectNames().size()))
        return;
    // All the CREATE statements run inside one Transaction and are committed together after the
    // last one.
    Transaction transaction(connection);
    for (const QString &statement : createStatements())
        connection.execute(statement);
    transaction.commit();
}

int assignMissing(Connection &connection)
{
    // A single INSERT ... SELECT covers every TaskMaster row that has no identity row. uuidSql is
    // evaluated for each selected row, so each task gets its own UUID.
    return connection.execute(QStringLiteral("INSERT INTO TaskIdentity (TaskId, Uid, LastModified) SELECT TaskId, ")
                              + uuidSql + QStringLiteral(", ") + nowSql
                              + QStringLiteral(" FROM TaskMaster t WHERE NOT EXISTS"
                                               " (SELECT 1 FROM TaskIdentity i WHERE i.TaskId = t.TaskId)"));
}

void assign(Connection &connection, qint64 taskId)
{
    // INSERT OR REPLACE discards any existing row for TASKID, the primary key, so an earlier UID
    // is dropped. QUuid without braces gives the same lower-case 8-4-4-4-12 form that uuidSql
    // builds.
    connection.execute(QStringLiteral("INSERT OR REPLACE INTO TaskIdentity (TaskId, Uid, LastModified) VALUES (?, ?, ")
                           + nowSql + QLatin1Char(')'),
                       {taskId, QUuid::createUuid().toString(QUuid::WithoutBraces)});
}

void set(Connection &connection, qint64 taskId, const QString &uid, const QDateTime &lastModified)
{
    // lastModified is stored through toStored(), so it is written as UTC text whatever its time
    // spec.
    connection.execute(
        QStringLiteral("INSERT OR REPLACE INTO TaskIdentity (TaskId, Uid, LastModified) VALUES (?, ?, ?)"),
        {taskId, uid, toStored(lastModified)});
}

std::optional<Identity> findByUid(Connection &connection, const QString &uid)
{
    // The inner join leaves out identity rows whose task no longer exists in TaskMaster.
    const ResultSet rows = connection.query(
        QStringLiteral("SELECT i.TaskId, i.Uid, i.LastModified FROM TaskIdentity i"
                       " INNER JOIN TaskMaster t ON t.TaskId = i.TaskId WHERE i.Uid = ?"),
        {uid});
    if (rows.isEmpty())
        return std::nullopt;
    return Identity{rows.value(0, 0).toLongLong(), rows.value(0, 1).toString(),
                    parseStored(rows.value(0, 2).toString())};
}

QHash<QString, Identity> allByUid(Connection &connection)
{
    // One query for all rows: matching many UIDs this way avoids one findByUid() query per UID.
    const ResultSet rows = connection.query(
        QStringLiteral("SELECT i.TaskId, i.Uid, i.LastModified FROM TaskIdentity i"
                       " INNER JOIN TaskMaster t ON t.TaskId = i.TaskId"));
    QHash<QString, Identity> byUid;
    byUid.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r) {
        // Only what a text bound to "Uid = ?" can equal: stored text whose
        // bytes are the UTF-8 of the string they read as.
        if (!rows.isText(r, 1))
            continue;
        const QByteArrayView bytes = rows.utf8(r, 1);
        QString uid = QString::fromUtf8(bytes);
        if (uid.toUtf8() != bytes)
            continue;
        // A uid passes only when its stored bytes are exactly its UTF-8, and the UNIQUE column
        // forbids equal bytes twice, so no insert here overwrites another.
        byUid.insert(uid, Identity{rows.value(r, 0).toLongLong(), uid, parseStored(rows.value(r, 2).toString())});
    }
    return byUid;
}

std::optional<Identity> ofTask(Connection &connection, qint64 taskId)
{
    // There is no join to TaskMaster here, so the row is found by its key even when its task is
    // gone.
    const ResultSet rows = connection.query(
        QStringLiteral("SELECT TaskId, Uid, LastModified FROM TaskIdentity WHERE TaskId = ?"), {taskId});
    if (rows.isEmpty())
        return std::nullopt;
    return Identity{rows.value(0, 0).toLongLong(), rows.value(0, 1).toString(),
                    parseStored(rows.value(0, 2).toString())};
}

QString toStored(const QDateTime &utc)
{
    // The value is converted to UTC first, so a local time is stored with its UTC clock reading.
    const QDateTime value = utc.toUTC();
    const QDate date = value.date();
    // An invalid value, or a year outside 1 to 9999, takes Qt's own formatting, because the fixed
    // layout below holds only four year digits.
    if (!value.isValid() || date.year() < 1 || date.year() > 9999)
        return value.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
    // By hand: an import writes one per task, and QDateTime::toString goes
    // through the locale's calendar code.
    const QTime time = value.time();
    const int fields[] = {date.year(), date.month(), date.day(), time.hour(), time.minute(), time.second()};
    const int widths[] = {4, 2, 2, 2, 2, 2};
    const char after[] = {'-', '-', 'T', ':', ':', 'Z'};
    QString out(20, Qt::Uninitialized);
    QChar *to = out.data();
    for (int f = 0; f < 6; ++f) {
        // Each field is filled from right to left, taking the last digit with % 10 and dropping it
        // with /= 10. The year 7 gives "0007", and a minute of 5 gives "05".
        for (int i = widths[f] - 1, v = fields[f]; i >= 0; --i, v /= 10)
            to[i] = QLatin1Char(char('0' + v % 10));
        // The pointer moves past the digits and then past the separator, so six fields of
        // 4+2+2+2+2+2 digits plus six separators fill exactly 20 characters.
        to += widths[f];
        *to++ = QLatin1Char(after[f]);
    }
    return out;
}

QDateTime parseStored(const QString &text)
{
    // Anything other than the exact written form, for example a time with an offset, goes to Qt's
    // ISO parser, and its result is converted to UTC.
    if (const QDateTime written = parseWritten(text); written.isValid())
        return written;
    QDateTime value = QDateTime::fromString(text, Qt::ISODate);
    // Text that neither parser reads gives an invalid QDateTime.
    if (!value.isValid())
        return {};
    return value.toUTC();
}

} // namespace TaskIdentity
