#include "ical/IcsImport.h"

#include "ical/CalendarBounds.h"
#include "ical/CalendarPieces.h"
#include "ical/IcalParse.h"
#include "ical/IcalPtr.h"
#include "ical/VtodoFields.h"
#include "ical/VtodoMapping.h"
#include "ical/VtodoWriter.h"
#include "store/Connection.h"
#include "store/TaskIdentity.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// The text libical is given: the file must be text, without a NUL.
void checkText(const QByteArray &bytes)
{
    if (bytes.trimmed().isEmpty())
        throw IcsError(QStringLiteral("The file is empty."));
    if (bytes.contains('\0'))
        throw IcsError(QStringLiteral("The file is not an iCalendar file (it holds binary data)."));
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

const QString cutShortText = QStringLiteral("The file is not a whole iCalendar file (a component is cut short or"
                                            " malformed).");
const QString noCalendarText = QStringLiteral("The file is not an iCalendar file (it holds no VCALENDAR).");

// The whole file as one tree.
IcalComponentPtr parse(const QByteArray &bytes)
{
    IcalComponentPtr root(IcalParse::parse(bytes));
    if (!root && bytes.contains("BEGIN:VCALENDAR"))
        throw IcsError(cutShortText);
    if (!root || calendarsOf(root.get()).empty())
        throw IcsError(noCalendarText);
    if (VtodoFields::hasComponentError(root.get()))
        throw IcsError(cutShortText);
    return root;
}

// A page cache large enough for the whole write while the import runs, so
// that SQLite keeps the changed pages in memory until the commit instead of
// spilling them to the file half-way; the connection's own size after.
class WholeWriteCache
{
public:
    explicit WholeWriteCache(Connection &connection)
        : m_connection(connection)
        , m_before(connection.query(QStringLiteral("PRAGMA cache_size")).value(0, 0).toLongLong())
    {
        set(-cacheKiB);
    }
    ~WholeWriteCache()
    {
        try {
            set(m_before);
        } catch (...) {
            // The size only lasts as long as the connection.
        }
    }
    WholeWriteCache(const WholeWriteCache &) = delete;
    WholeWriteCache &operator=(const WholeWriteCache &) = delete;

private:
    // The database an import of the largest file makes is about 45 MB.
    static constexpr qint64 cacheKiB = 64 * 1024;

    // A number made here, never user text.
    void set(qint64 size) { m_connection.execute(QStringLiteral("PRAGMA cache_size = %1").arg(size)); }

    Connection &m_connection;
    qint64 m_before;
};

// Takes each VTODO unless the task here is as new or newer.
class Taker
{
public:
    Taker(Connection &connection, IcsImport::Result &result)
        : m_connection(connection)
        , m_result(result)
        , m_writer(connection)
        , m_known(TaskIdentity::allByUid(connection))
    {
    }

    void take(const VtodoTask &task)
    {
        const auto found = task.uid.isEmpty() ? m_known.cend() : m_known.constFind(task.uid);
        const std::optional<TaskIdentity::Identity> known =
            found == m_known.cend() ? std::nullopt : std::optional<TaskIdentity::Identity>(*found);
        if (known && task.lastModified.isValid() && known->lastModified.isValid()
            && task.lastModified <= known->lastModified) {
            ++m_result.unchanged;
            return;
        }
        const std::optional<qint64> taskId =
            m_writer.write(task, known ? std::optional<qint64>(known->taskId) : std::nullopt);
        if (!taskId) {
            skip(task, QStringLiteral("the file's status table has no \"Not Started\""));
            return;
        }
        ++(known ? m_result.updated : m_result.added);
        // A UID met again further on finds the task as it was just written.
        if (!task.uid.isEmpty())
            m_known.insert(task.uid, written(*taskId, task));
    }

    // Room for COUNT more UIDs, made at once.
    void expect(qsizetype count) { m_known.reserve(m_known.size() + count); }

    void finish() { m_result.categoriesAdded = m_writer.categoriesAdded(); }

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
    // The identity as stored: the file's time to the second, or the time
    // of writing when it has none.
    TaskIdentity::Identity written(qint64 taskId, const VtodoTask &task)
    {
        if (task.lastModified.isValid())
            return {taskId, task.uid, TaskIdentity::parseStored(TaskIdentity::toStored(task.lastModified))};
        return TaskIdentity::ofTask(m_connection, taskId).value_or(TaskIdentity::Identity{taskId, task.uid, {}});
    }

    Connection &m_connection;
    IcsImport::Result &m_result;
    VtodoWriter m_writer;
    QHash<QString, TaskIdentity::Identity> m_known; // by UID
};

// One VTODO of the file: written, or counted as skipped with its reason.
void takeVtodo(icalcomponent *vtodo, const VtodoMapping::ReadContext &context, Taker &taker,
               IcsImport::Result &result)
{
    const VtodoMapping::ReadResult read = VtodoMapping::fromVtodo(vtodo, context);
    if (!read.task) {
        const char *summary = icalcomponent_get_summary(vtodo);
        ++result.skipped;
        result.reasons << Taker::describe(QString::fromUtf8(summary ? summary : ""), read.skipReason);
        return;
    }
    taker.take(*read.task);
}

IcsImport::Result runWhole(Connection &connection, const QByteArray &bytes)
{
    IcalComponentPtr root = parse(bytes);

    IcsImport::Result result;
    const WholeWriteCache cache(connection);
    Transaction transaction(connection);
    TaskIdentity::ensure(connection);
    Taker taker(connection, result);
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
            takeVtodo(c, context, taker, result);
        }
    }
    taker.finish();
    transaction.commit();
    return result;
}

// The file is to be read whole after all; what was written is rolled back.
struct NotCut
{
};

// A VTODO parsed on its own, placed in its calendar while it is read:
// libical looks a TZID up in the VTIMEZONEs of the component's parents.
class InCalendar
{
public:
    InCalendar(icalcomponent *vtodo, icalcomponent *calendar)
        : m_vtodo(vtodo)
    {
        icalcomponent_set_parent(vtodo, calendar);
    }
    // libical frees no component that still has a parent.
    ~InCalendar() { icalcomponent_set_parent(m_vtodo, nullptr); }
    InCalendar(const InCalendar &) = delete;
    InCalendar &operator=(const InCalendar &) = delete;

private:
    icalcomponent *m_vtodo;
};

// The calendars' other parts first, then each VTODO parsed, written and
// freed in turn: no tree of the whole file, whose freeing alone took a
// fifth of the import.
IcsImport::Result runByVtodo(Connection &connection, const QByteArray &bytes, const CalendarPieces &pieces)
{
    const IcalComponentPtr rest(IcalParse::parse(pieces.rest()));
    if (!rest)
        throw NotCut{};
    const std::vector<icalcomponent *> calendars = calendarsOf(rest.get());
    if (int(calendars.size()) != pieces.calendars())
        throw NotCut{};
    if (calendars.empty())
        throw IcsError(noCalendarText);
    if (VtodoFields::hasComponentError(rest.get()))
        throw IcsError(cutShortText);

    IcsImport::Result result;
    for (icalcomponent *calendar : calendars) {
        for (icalcomponent *c = icalcomponent_get_first_component(calendar, ICAL_ANY_COMPONENT); c;
             c = icalcomponent_get_next_component(calendar, ICAL_ANY_COMPONENT)) {
            const icalcomponent_kind kind = icalcomponent_isa(c);
            // A VTODO the cut left in would come out of file order.
            if (kind == ICAL_VTODO_COMPONENT)
                throw NotCut{};
            if (kind != ICAL_VTIMEZONE_COMPONENT)
                ++result.otherComponents;
        }
    }

    const WholeWriteCache cache(connection);
    Transaction transaction(connection);
    TaskIdentity::ensure(connection);
    Taker taker(connection, result);
    taker.expect(qsizetype(pieces.pieces().size()));
    VtodoMapping::ReadContext context;
    for (const CalendarPieces::Piece &piece : pieces.pieces()) {
        const IcalComponentPtr vtodo(IcalParse::parse(bytes.constData() + piece.begin, piece.end - piece.begin));
        if (!vtodo || icalcomponent_isa(vtodo.get()) != ICAL_VTODO_COMPONENT)
            throw NotCut{};
        // As the whole file would be: refused, nothing written.
        if (VtodoFields::hasComponentError(vtodo.get()))
            throw IcsError(cutShortText);
        context.calendar = calendars[size_t(piece.calendar)];
        const InCalendar inCalendar(vtodo.get(), context.calendar);
        takeVtodo(vtodo.get(), context, taker, result);
    }
    taker.finish();
    transaction.commit();
    return result;
}

// The components left aside before libical read the text: a VTODO is a
// task skipped, anything else in a calendar is left as it would be.
void addLeftAside(IcsImport::Result &result, const std::vector<CalendarBounds::LeftAside> &leftAside)
{
    QStringList reasons;
    for (const CalendarBounds::LeftAside &component : leftAside) {
        if (!component.inCalendar)
            continue;
        if (component.name == "VTODO") {
            ++result.skipped;
            reasons << component.reason;
        } else {
            ++result.otherComponents;
        }
    }
    result.reasons = reasons + result.reasons;
}

QString tooLargeText()
{
    return QStringLiteral("The file is larger than %1, the most Dayloom imports at once.").arg(IcsImport::sizeLimitText());
}

// At most one byte past the size limit, whatever the file is: a pipe or a
// device may have no end, and says no size before.
QByteArray readAtMost(QFile &file)
{
    constexpr qint64 chunk = 1024 * 1024;
    QByteArray bytes;
    bytes.reserve(qsizetype(qBound<qint64>(0, file.size(), IcsImport::maxFileBytes) + 1));
    while (bytes.size() <= IcsImport::maxFileBytes) {
        const qsizetype before = bytes.size();
        bytes.resize(before + qsizetype(qMin(chunk, IcsImport::maxFileBytes + 1 - before)));
        const qint64 read = file.read(bytes.data() + before, bytes.size() - before);
        if (read < 0)
            throw IcsError(QStringLiteral("%1 cannot be read: %2")
                               .arg(QDir::toNativeSeparators(file.fileName()), file.errorString()));
        bytes.resize(before + qsizetype(read));
        if (read == 0)
            break;
    }
    return bytes;
}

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

Result run(Connection &connection, const QByteArray &bytes, Reading reading)
{
    if (bytes.size() > maxFileBytes)
        throw IcsError(tooLargeText());
    checkText(bytes);
    const CalendarBounds::Screened screened = CalendarBounds::screen(bytes);
    if (!screened.refusal.isEmpty())
        throw IcsError(screened.refusal);
    const auto read = [&] {
        if (reading == Reading::ByVtodo) {
            if (const std::optional<CalendarPieces> pieces = CalendarPieces::cut(screened.text)) {
                try {
                    return runByVtodo(connection, screened.text, *pieces);
                } catch (const NotCut &) {
                    // Rolled back: read whole below.
                }
            }
        }
        return runWhole(connection, screened.text);
    };
    Result result = read();
    addLeftAside(result, screened.leftAside);
    return result;
}

Result runFile(Connection &connection, const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw IcsError(QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.size() > maxFileBytes)
        throw IcsError(tooLargeText());
    return run(connection, readAtMost(file));
}

} // namespace IcsImport
