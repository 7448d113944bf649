#include "ical/IcsImport.h"

#include "ical/IcalPtr.h"
#include "ical/VtodoMapping.h"
#include "store/Connection.h"
#include "store/DateText.h"
#include "store/ReminderStore.h"
#include "store/TaskIdentity.h"
#include "store/TaskWriter.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QUuid>

namespace {

const QString categoryByName = QStringLiteral(
    "SELECT CategoryId FROM CategoryMaster WHERE ucase(Category) = ucase(?) ORDER BY CategoryId LIMIT 1");
const QString addCategory = QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)");
const QString statusQuery = QStringLiteral("SELECT StatusId, Status FROM StatusMaster ORDER BY StatusId");
const QString addReminder = QStringLiteral(
    "INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime) VALUES (?, ?, ?)");
const QString markSnoozed = QStringLiteral("INSERT OR IGNORE INTO ReminderSnoozed (ReminderId) VALUES (?)");
const QString setNotes = QStringLiteral("UPDATE TaskMaster SET Notes = ? WHERE TaskId = ?");
const QString reminderOn = QStringLiteral("UPDATE TaskMaster SET Reminder = 'On' WHERE TaskId = ?");

// The text libical is given: the file must be text, without a NUL.
void checkText(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        throw IcsError(QStringLiteral("The file is empty."));
    if (bytes.contains('\0'))
        throw IcsError(QStringLiteral("The file is not an iCalendar file (it holds binary data)."));
}

// An error libical noted inside a component.
bool hasParseError(icalcomponent *component)
{
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
        icalparameter *type = icalproperty_get_first_parameter(p, ICAL_XLICERRORTYPE_PARAMETER);
        if (type && icalparameter_get_xlicerrortype(type) == ICAL_XLICERRORTYPE_COMPONENTPARSEERROR)
            return true;
    }
    for (icalcomponent *child = icalcomponent_get_first_component(component, ICAL_ANY_COMPONENT); child;
         child = icalcomponent_get_next_component(component, ICAL_ANY_COMPONENT)) {
        if (hasParseError(child))
            return true;
    }
    return false;
}

// The VCALENDARs of the parsed tree.
std::vector<icalcomponent *> calendarsOf(icalcomponent *root)
{
    std::vector<icalcomponent *> calendars;
    if (icalcomponent_isa(root) == ICAL_VCALENDAR_COMPONENT) {
        calendars.push_back(root);
    } else if (icalcomponent_isa(root) == ICAL_XROOT_COMPONENT) {
        for (icalcomponent *c = icalcomponent_get_first_component(root, ICAL_VCALENDAR_COMPONENT); c;
             c = icalcomponent_get_next_component(root, ICAL_VCALENDAR_COMPONENT))
            calendars.push_back(c);
    }
    return calendars;
}

IcalComponentPtr parse(const QByteArray &bytes)
{
    checkText(bytes);
    IcalComponentPtr root(icalparser_parse_string(bytes.constData()));
    if (!root && bytes.contains("BEGIN:VCALENDAR"))
        throw IcsError(QStringLiteral("The file is not a whole iCalendar file (a component is cut short or"
                                      " malformed)."));
    if (!root || calendarsOf(root.get()).empty())
        throw IcsError(QStringLiteral("The file is not an iCalendar file (it holds no VCALENDAR)."));
    if (hasParseError(root.get()))
        throw IcsError(QStringLiteral("The file is not a whole iCalendar file (a component is cut short or"
                                      " malformed)."));
    return root;
}

// Categories and statuses by name, read once and kept for the run.
class Names
{
public:
    explicit Names(Connection &connection)
        : m_connection(connection)
    {
        const ResultSet statuses = connection.query(statusQuery);
        for (int r = 0; r < statuses.rowCount(); ++r)
            m_statuses.insert(statuses.value(r, 1).toString(), statuses.value(r, 0).toInt());
    }

    // The status's key, or Not Started's: the program never adds statuses.
    std::optional<int> statusId(const QString &name) const
    {
        const auto found = m_statuses.constFind(name);
        if (found != m_statuses.constEnd())
            return *found;
        const auto fallback = m_statuses.constFind(QStringLiteral("Not Started"));
        if (fallback != m_statuses.constEnd())
            return *fallback;
        return std::nullopt;
    }

    // Matched as the Tools window compares names; made when missing.
    int categoryId(const QString &name, QStringList &added)
    {
        const QString key = name.toUpper();
        const auto known = m_categories.constFind(key);
        if (known != m_categories.constEnd())
            return *known;
        const ResultSet found = m_connection.query(categoryByName, {name});
        int id = 0;
        if (!found.isEmpty()) {
            id = found.value(0, 0).toInt();
        } else {
            m_connection.execute(addCategory, {name});
            id = int(m_connection.lastInsertRowId());
            added << name;
        }
        m_categories.insert(key, id);
        return id;
    }

private:
    Connection &m_connection;
    QHash<QString, int> m_statuses;
    QHash<QString, int> m_categories;
};

class Writer
{
public:
    Writer(Connection &connection, IcsImport::Result &result)
        : m_connection(connection)
        , m_result(result)
        , m_names(connection)
    {
    }

    void take(const VtodoTask &task)
    {
        const std::optional<int> statusId = m_names.statusId(task.status);
        if (!statusId) {
            skip(task, QStringLiteral("the file's status table has no \"Not Started\""));
            return;
        }
        TaskRecord record;
        record.subject = task.subject;
        record.notes = task.notes;
        record.dueDate = task.dueDate;
        // Every task here has a start date; one without starts when it is due.
        record.startDate = task.startDate.isValid() ? task.startDate : task.dueDate;
        record.statusId = *statusId;
        record.categoryId = m_names.categoryId(task.category, m_result.categoriesAdded);

        const std::optional<TaskIdentity::Identity> known =
            task.uid.isEmpty() ? std::nullopt : TaskIdentity::findByUid(m_connection, task.uid);
        qint64 taskId = 0;
        if (known) {
            if (task.lastModified.isValid() && known->lastModified.isValid()
                && task.lastModified <= known->lastModified) {
                ++m_result.unchanged;
                return;
            }
            taskId = known->taskId;
            TaskWriter::update(m_connection, taskId, record);
            ++m_result.updated;
        } else {
            taskId = TaskWriter::insert(m_connection, record);
            ++m_result.added;
        }
        // Blank notes as they were: the editor's save stores them as none.
        if (!task.notes.isNull() && task.notes.trimmed().isEmpty())
            m_connection.execute(setNotes, {task.notes, taskId});
        if (task.alarm)
            writeAlarm(taskId, *task.alarm);
        const QString uid = task.uid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : task.uid;
        // The file's time: both sides then hold the same version of the task.
        const QDateTime modified =
            task.lastModified.isValid() ? task.lastModified : QDateTime::currentDateTimeUtc();
        TaskIdentity::set(m_connection, taskId, uid, modified);
    }

    void skip(const VtodoTask &task, const QString &reason)
    {
        ++m_result.skipped;
        m_result.reasons << describe(task.subject, reason);
    }

    static QString describe(const QString &subject, const QString &reason)
    {
        const QString shown = subject.size() > 40 ? subject.left(40) + QStringLiteral("...") : subject;
        return shown.isEmpty() ? reason : QStringLiteral("\"%1\": %2").arg(shown, reason);
    }

private:
    void writeAlarm(qint64 taskId, const VtodoAlarm &alarm)
    {
        if (alarm.snoozed) {
            if (alarm.chainAt.isValid())
                m_connection.execute(addReminder, {taskId, alarm.type, DateText::toStored(alarm.chainAt)});
            if (!m_snoozeTables) {
                ReminderStore::ensureTables(m_connection);
                m_snoozeTables = true;
            }
            m_connection.execute(addReminder, {taskId, alarm.type, DateText::toStored(alarm.at)});
            m_connection.execute(markSnoozed, {m_connection.lastInsertRowId()});
        } else {
            m_connection.execute(addReminder, {taskId, alarm.type, DateText::toStored(alarm.at)});
        }
        m_connection.execute(reminderOn, {taskId});
    }

    Connection &m_connection;
    IcsImport::Result &m_result;
    Names m_names;
    bool m_snoozeTables = false;
};

QString count(int n, const char *one, const char *many)
{
    return n == 1 ? QString::fromLatin1(one) : QStringLiteral("%1 %2").arg(n).arg(QString::fromLatin1(many));
}

} // namespace

namespace IcsImport {

QString sizeLimitText()
{
    return QStringLiteral("%1 MB").arg(maxFileBytes / (1024 * 1024));
}

QString Result::line() const
{
    QString text = QStringLiteral("Added %1, updated %2, skipped %3")
                       .arg(count(added, "1 task", "tasks"), QString::number(updated), QString::number(skipped));
    if (unchanged > 0)
        text += QStringLiteral("; %1 already up to date").arg(unchanged);
    if (otherComponents > 0)
        text += QStringLiteral("; %1 left (not tasks)").arg(count(otherComponents, "1 other entry", "other entries"));
    return text + QLatin1Char('.');
}

QString Result::summary(int reasonsShown) const
{
    QString text = line();
    for (int i = 0; i < reasons.size() && i < reasonsShown; ++i)
        text += QStringLiteral("\nSkipped ") + reasons[i];
    if (reasons.size() > reasonsShown)
        text += QStringLiteral("\n(and %1 more)").arg(reasons.size() - reasonsShown);
    return text;
}

Result run(Connection &connection, const QByteArray &bytes)
{
    if (bytes.size() > maxFileBytes)
        throw IcsError(QStringLiteral("The file is larger than %1, the most Dayloom imports at once.").arg(sizeLimitText()));
    IcalComponentPtr root = parse(bytes);

    Result result;
    Transaction transaction(connection);
    TaskIdentity::ensure(connection);
    Writer writer(connection, result);
    VtodoMapping::ReadContext context;
    for (icalcomponent *calendar : calendarsOf(root.get())) {
        context.calendar = calendar;
        for (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            if (kind == ICAL_VTIMEZONE_COMPONENT)
                continue;
            if (kind != ICAL_VTODO_COMPONENT) {
                ++result.otherComponents;
                continue;
            }
            const VtodoMapping::ReadResult read = VtodoMapping::fromVtodo(c, context);
            if (!read.task) {
                const char *summary = icalcomponent_get_summary(c);
                ++result.skipped;
                result.reasons << Writer::describe(QString::fromUtf8(summary ? summary : ""), read.skipReason);
                continue;
            }
            writer.take(*read.task);
        }
    }
    transaction.commit();
    return result;
}

Result runFile(Connection &connection, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IcsError(QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.size() > maxFileBytes)
        throw IcsError(QStringLiteral("The file is larger than %1, the most Dayloom imports at once.").arg(sizeLimitText()));
    return run(connection, file.readAll());
}

} // namespace IcsImport
