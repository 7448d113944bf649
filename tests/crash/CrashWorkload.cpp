/*
 * Draws random writes against what the database holds now and carries them out through the
 * program's store code, and gives the crash test two ways to read a file afterwards. next reads
 * the keys present, picks an operation and packs every value the write needs into a JSON object
 * tagged under "op". apply reads that object back and dispatches on the tag, so replaying a logged
 * object repeats the same write. contents turns every row of the five tables into comparable
 * lines, and brokenInvariant checks reminder rows against tasks.
 */
#include "CrashWorkload.h"

#include "store/CategoryStore.h"
#include "store/Connection.h"
#include "store/DatabaseBackup.h"
#include "store/DateText.h"
#include "store/ReminderSchedule.h"
#include "store/ReminderStore.h"
#include "store/TaskWriter.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <sqlite3.h>
#include <stdexcept>

namespace CrashWorkload {

namespace {

// Every reminder lies after this minute, so a start of the program with a
// clock before it catches nothing up and leaves the file as it found it.
const QDateTime origin = DateText::wallClock(QDate(2030, 1, 1), QTime(8, 0));

// A category list never shrinks below this, so every task keeps one.
constexpr int fewestCategories = 3;

// Runs SQL and returns its first column as 64-bit keys, one per row; an empty result gives an
// empty list.
QList<qint64> keys(Connection &connection, const QString &sql)
{
    const ResultSet rows = connection.query(sql);
    QList<qint64> list;
    for (int r = 0; r < rows.rowCount(); ++r)
        list << rows.value(r, 0).toLongLong();
    return list;
}

// A uniform choice from LIST, which must not be empty, since bounded(0) gives no usable index.
template<typename T>
const T &pick(const QList<T> &list, QRandomGenerator &random)
{
    return list[random.bounded(int(list.size()))];
}

// A whole minute within DAYS days after origin: bounded gives 0 to DAYS*1440-1 minutes, so DAYS 60
// reaches at most minute 86399, a minute short of 60 days past 8:00 on the origin date.
QDateTime minutesAfterOrigin(QRandomGenerator &random, int days)
{
    return origin.addSecs(60 * qint64(random.bounded(days * 24 * 60)));
}

// Every field of a task record is drawn here, so the logged operation fixes them all: due is 0 to
// 89 days after origin's date, start 0 to 9 days before due, status and category come from rows
// that exist now, notes are empty one time in three, and a reminder is on six times in ten. Every
// fifth subject (sequence 0, 5, 10, ...) holds an apostrophe and double quotes.
QJsonObject taskFields(Connection &connection, QRandomGenerator &random, qint64 sequence)
{
    const QDate due = origin.date().addDays(random.bounded(90));
    QJsonObject task;
    task[QStringLiteral("subject")] = sequence % 5 == 0 ? QStringLiteral("O'Neil's \"task\" %1").arg(sequence)
                                                         : QStringLiteral("task %1").arg(sequence);
    task[QStringLiteral("due")] = DateText::toStored(due);
    task[QStringLiteral("start")] = DateText::toStored(due.addDays(-random.bounded(10)));
    task[QStringLiteral("statusId")] = pick(keys(connection, QStringLiteral("SELECT StatusId FROM StatusMaster")), random);
    task[QStringLiteral("categoryId")] =
        pick(keys(connection, QStringLiteral("SELECT CategoryId FROM CategoryMaster")), random);
    task[QStringLiteral("notes")] = random.bounded(3) == 0 ? QString() : QStringLiteral("notes, %1").arg(sequence);
    const bool reminder = random.bounded(10) < 6;
    task[QStringLiteral("reminder")] = reminder;
    if (reminder) {
        task[QStringLiteral("reminderAt")] = DateText::toStored(minutesAfterOrigin(random, 60));
        // The reminder time falls within 60 days after origin, so it stays after origin, and its
        // type is drawn from the recurring types only.
        task[QStringLiteral("reminderType")] = pick(ReminderSchedule::recurringTypes(), random);
    }
    return task;
}

// Rebuilds the TaskRecord from the fields taskFields wrote, so the worker and the checking test
// hand the store identical records; reminderAt and reminderType keep their defaults when the
// reminder is off.
TaskRecord record(const QJsonObject &task)
{
    TaskRecord r;
    r.subject = task[QStringLiteral("subject")].toString();
    r.dueDate = DateText::parseStoredDate(task[QStringLiteral("due")].toString());
    r.startDate = DateText::parseStoredDate(task[QStringLiteral("start")].toString());
    r.statusId = int(task[QStringLiteral("statusId")].toInteger());
    r.categoryId = int(task[QStringLiteral("categoryId")].toInteger());
    r.notes = task[QStringLiteral("notes")].toString();
    r.reminder = task[QStringLiteral("reminder")].toBool();
    if (r.reminder) {
        r.reminderAt = DateText::parseStored(task[QStringLiteral("reminderAt")].toString());
        r.reminderType = task[QStringLiteral("reminderType")].toString();
    }
    return r;
}

// Tags FIELDS with NAME under "op", the key apply dispatches on; a field already called op would
// be replaced.
QJsonObject operation(const QString &name, QJsonObject fields = {})
{
    fields[QStringLiteral("op")] = name;
    return fields;
}

// Prefixes each value with its type name, so a NULL, an integer 1 and the text "1" give different
// lines.
QString cellText(const QVariant &value)
{
    return value.isNull() ? QStringLiteral("NULL")
                          : QString::fromLatin1(value.typeName()) + QLatin1Char('=') + value.toString();
}

} // namespace

// Tasks are read before the draw, and an empty task table turns every draw except a restore into
// an insert.
QJsonObject next(Connection &connection, QRandomGenerator &random, qint64 sequence, const QString &backup)
{
    const QList<qint64> tasks = keys(connection, QStringLiteral("SELECT TaskId FROM TaskMaster"));
    // A restore rewrites every page of the file in one transaction.
    if (!backup.isEmpty() && random.bounded(50) == 0)
        return operation(QStringLiteral("restore"), {{QStringLiteral("source"), backup}});
    // Bands of the draw: 0-24 insert, 25-39 update, 40-49 remove, 50-67 reschedule, 68-75 dismiss,
    // 76-81 catch-up, 82-89 add category, 90-94 rename, 95-99 remove category. A band with nothing
    // to act on falls through to the next test: a draw of 60 with no reminder times then passes
    // draw < 76 and tries a dismiss, and with no task marked On it becomes a catch-up.
    const int draw = random.bounded(100);
    if (draw < 25 || tasks.isEmpty())
        return operation(QStringLiteral("insert"), taskFields(connection, random, sequence));
    if (draw < 40) {
        QJsonObject fields = taskFields(connection, random, sequence);
        fields[QStringLiteral("taskId")] = pick(tasks, random);
        return operation(QStringLiteral("update"), fields);
    }
    if (draw < 50) {
        QJsonArray ids;
        // One to three keys, because bounded(1, 4) excludes 4; the same key may be drawn twice.
        for (int i = random.bounded(1, 4); i > 0; --i)
            ids.append(pick(tasks, random));
        return operation(QStringLiteral("remove"), {{QStringLiteral("taskIds"), ids}});
    }
    if (draw < 68) {
        const ResultSet rows = connection.query(QStringLiteral(
            "SELECT TaskId, ReminderType, ReminderDateTime FROM ReminderMaster WHERE ReminderDateTime IS NOT NULL"));
        if (!rows.isEmpty()) {
            // fired is the stored reminder time and now lies 0 to 599 minutes after it; mode 1
            // carries a drawn snooze entry, mode 0 an empty one.
            const int r = random.bounded(rows.rowCount());
            const QDateTime fired = DateText::parseStored(rows.value(r, 2).toString());
            const int mode = random.bounded(2);
            return operation(QStringLiteral("reschedule"),
                             {{QStringLiteral("taskId"), rows.value(r, 0).toLongLong()},
                              {QStringLiteral("type"), rows.value(r, 1).toString()},
                              {QStringLiteral("fired"), DateText::toStored(fired)},
                              {QStringLiteral("mode"), mode},
                              {QStringLiteral("snooze"), mode ? pick(ReminderSchedule::snoozeEntries(), random) : QString()},
                              {QStringLiteral("now"), DateText::toStored(fired.addSecs(60 * random.bounded(600)))}});
        }
    }
    if (draw < 76) {
        const QList<qint64> on = keys(connection, QStringLiteral("SELECT TaskId FROM TaskMaster WHERE Reminder = 'On'"));
        if (!on.isEmpty())
            return operation(QStringLiteral("dismiss"), {{QStringLiteral("taskId"), pick(on, random)}});
    }
    if (draw < 82) {
        return operation(QStringLiteral("catchUp"),
                         {{QStringLiteral("lastExamined"), DateText::toStored(minutesAfterOrigin(random, 90))}});
    }
    // Categories are read only once the draw has passed the task and reminder bands.
    const QList<qint64> categories = keys(connection, QStringLiteral("SELECT CategoryId FROM CategoryMaster"));
    if (draw < 90)
        return operation(QStringLiteral("addCategory"), {{QStringLiteral("name"), QStringLiteral("category %1").arg(sequence)}});
    if (draw < 95) {
        return operation(QStringLiteral("renameCategory"), {{QStringLiteral("categoryId"), pick(categories, random)},
                                                            {QStringLiteral("name"), QStringLiteral("renamed %1").arg(sequence)}});
    }
    // A removal leaves at least fewestCategories: with four categories one may go, and with three
    // the draw becomes an insert instead.
    if (categories.size() > fewestCategories)
        return operation(QStringLiteral("removeCategory"), {{QStringLiteral("categoryId"), pick(categories, random)}});
    return operation(QStringLiteral("insert"), taskFields(connection, random, sequence));
}

// Each key lambda reads a JSON number as qint64 and each time lambda parses a stored date-time,
// both from OP.
void apply(Connection &connection, const QJsonObject &op)
{
    const QString name = op[QStringLiteral("op")].toString();
    const auto key = [&op](const char *field) { return op[QLatin1String(field)].toInteger(); };
    const auto time = [&op](const char *field) { return DateText::parseStored(op[QLatin1String(field)].toString()); };
    if (name == QLatin1String("insert")) {
        TaskWriter::insert(connection, record(op));
    } else if (name == QLatin1String("update")) {
        TaskWriter::update(connection, key("taskId"), record(op));
    } else if (name == QLatin1String("remove")) {
        QList<qint64> ids;
        for (const QJsonValue &id : op[QStringLiteral("taskIds")].toArray())
            ids << id.toInteger();
        TaskWriter::remove(connection, ids);
    } else if (name == QLatin1String("reschedule")) {
        ReminderStore::reschedule(connection, key("taskId"), op[QStringLiteral("type")].toString(), time("fired"),
                                  int(key("mode")), op[QStringLiteral("snooze")].toString(), time("now"));
    } else if (name == QLatin1String("dismiss")) {
        ReminderStore::dismiss(connection, key("taskId"));
    } else if (name == QLatin1String("catchUp")) {
        ReminderStore::catchUpChains(connection, time("lastExamined"));
    } else if (name == QLatin1String("addCategory")) {
        CategoryStore::add(connection, op[QStringLiteral("name")].toString());
    } else if (name == QLatin1String("renameCategory")) {
        CategoryStore::rename(connection, int(key("categoryId")), op[QStringLiteral("name")].toString());
    } else if (name == QLatin1String("removeCategory")) {
        CategoryStore::remove(connection, int(key("categoryId")));
    } else if (name == QLatin1String("restore")) {
        // The path of the main database as SQLite reports it, so the safety copy is written beside
        // that file.
        const QString database = QString::fromUtf8(sqlite3_db_filename(connection.handle(), "main"));
        DatabaseBackup::restore(connection, op[QStringLiteral("source")].toString(),
                                database + QStringLiteral(".safety"));
    } else {
        // An unknown tag throws std::invalid_argument naming it, and no write is made.
        throw std::invalid_argument("unknown operation: " + name.toStdString());
    }
}

// Each line is the table name, a colon and the cells joined by "|"; ORDER BY rowid fixes the row
// order, so two files with the same rows give equal lists.
QStringList contents(Connection &connection)
{
    QStringList lines;
    for (const char *table : {"TaskMaster", "ReminderMaster", "CategoryMaster", "StatusMaster", "sqlite_sequence"}) {
        // Table names come from the list above only.
        const ResultSet rows =
            connection.query(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(table)));
        for (int r = 0; r < rows.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < rows.columnCount(); ++c)
                cells << cellText(rows.value(r, c));
            lines << QLatin1String(table) + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return lines;
}

// Reports only the first broken row found, the task marked On without a reminder row being checked
// before orphaned reminder rows.
QString brokenInvariant(Connection &connection)
{
    const ResultSet withoutRow = connection.query(QStringLiteral(
        "SELECT TaskId FROM TaskMaster WHERE Reminder = 'On'"
        " AND NOT EXISTS (SELECT 1 FROM ReminderMaster r WHERE r.TaskId = TaskMaster.TaskId)"));
    if (!withoutRow.isEmpty())
        return QStringLiteral("task %1 is marked On but has no reminder row").arg(withoutRow.value(0, 0).toLongLong());
    const ResultSet orphans = connection.query(QStringLiteral(
        "SELECT ReminderId, TaskId FROM ReminderMaster"
        " WHERE NOT EXISTS (SELECT 1 FROM TaskMaster t WHERE t.TaskId = ReminderMaster.TaskId)"));
    if (!orphans.isEmpty()) {
        return QStringLiteral("reminder row %1 belongs to task %2, which is gone")
            .arg(orphans.value(0, 0).toLongLong())
            .arg(orphans.value(0, 1).toLongLong());
    }
    return {};
}

} // namespace CrashWorkload
