// iCalendar: exporting 100,000 tasks with reminders against building and
// printing the same VTODOs with libical alone from data in memory; the CSV
// export of the same tasks for comparison; importing the file into an empty
// database against the export.
#include "BenchSuites.h"
#include "ResultTable.h"

#include "ical/IcalPtr.h"
#include "ical/IcsExport.h"
#include "ical/IcsImport.h"
#include "newdb/NewDatabase.h"
#include "store/Connection.h"
#include "store/TaskExport.h"

#include <QDir>
#include <QFile>
#include <cstdio>
#include <string>
#include <vector>

namespace IcalBench {

namespace {

// Every check below wants exactly this many tasks exported or imported.
constexpr int tasks = 100000;
// A fixed instant, used as the current time of the exports and as DTSTAMP on both sides of the
// comparison.
const QDateTime now(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC);

// True only if the file opened and every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// A task as plain C strings and numbers, ready for libical.
struct Plain
{
    // The alarm's type and time strings are filled only for tasks that have an alarm.
    std::string uid, subject, notes, category, status, type, time;
    // Dates are held as year, month and day, in that order, as date() reads them.
    int due[3] = {};
    int start[3] = {};
    // alarm stays 0 for a task without one, and plainVtodo tests it to decide whether to add a
    // VALARM.
    time_t lastModified = 0;
    time_t alarm = 0;
};

// The conversion runs once, outside timing, so the libical benchmarks pay for no Qt string work.
std::vector<Plain> plainCopy(const std::vector<VtodoTask> &list)
{
    std::vector<Plain> plain;
    plain.reserve(list.size());
    for (const VtodoTask &t : list) {
        Plain p;
        p.uid = t.uid.toStdString();
        p.subject = t.subject.toStdString();
        p.notes = t.notes.toStdString();
        p.category = t.category.toStdString();
        p.status = t.status.toStdString();
        p.due[0] = t.dueDate.year(), p.due[1] = t.dueDate.month(), p.due[2] = t.dueDate.day();
        p.start[0] = t.startDate.year(), p.start[1] = t.startDate.month(), p.start[2] = t.startDate.day();
        p.lastModified = time_t(t.lastModified.toSecsSinceEpoch());
        if (t.alarm) {
            // The alarm's wall time is read as local time and turned into epoch seconds;
            // plainVtodo later writes it as UTC.
            p.alarm = time_t(QDateTime(t.alarm->at.date(), t.alarm->at.time(), Qt::LocalTime).toSecsSinceEpoch());
            p.type = t.alarm->type.toStdString();
            // For example, an alarm at 7:30 gives "07:30".
            p.time = t.alarm->at.time().toString(QStringLiteral("HH:mm")).toStdString();
        }
        plain.push_back(std::move(p));
    }
    return plain;
}

icaltimetype date(const int (&d)[3])
{
    // A null date is a date-only value; only the year, month and day are set on it.
    icaltimetype t = icaltime_null_date();
    t.year = d[0], t.month = d[1], t.day = d[2];
    return t;
}

// Adds an X- property with the given name and text to component c.
void addX(icalcomponent *c, const char *name, const char *value)
{
    icalproperty *p = icalproperty_new_x(value);
    icalproperty_set_x_name(p, name);
    icalcomponent_add_property(c, p);
}

// One task's VTODO with libical's calls alone.
icalcomponent *plainVtodo(const Plain &p, const icaltimetype &stamp)
{
    // libical's built-in UTC zone, used for LAST-MODIFIED and the alarm trigger.
    icaltimezone *utc = icaltimezone_get_utc_timezone();
    icalcomponent *todo = icalcomponent_new_vtodo();
    icalcomponent_add_property(todo, icalproperty_new_uid(p.uid.c_str()));
    icalcomponent_add_property(todo, icalproperty_new_dtstamp(stamp));
    icalcomponent_add_property(todo,
                               icalproperty_new_lastmodified(icaltime_from_timet_with_zone(p.lastModified, 0, utc)));
    icalcomponent_add_property(todo, icalproperty_new_summary(p.subject.c_str()));
    // Empty notes get no DESCRIPTION at all.
    if (!p.notes.empty())
        icalcomponent_add_property(todo, icalproperty_new_description(p.notes.c_str()));
    icalcomponent_add_property(todo, icalproperty_new_dtstart(date(p.start)));
    icalcomponent_add_property(todo, icalproperty_new_due(date(p.due)));
    icalcomponent_add_property(todo, icalproperty_new_categories(p.category.c_str()));
    // STATUS is always NEEDS-ACTION. The task's own status goes in an X- property unless it is
    // "Not Started".
    icalcomponent_add_property(todo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
    if (p.status != "Not Started")
        addX(todo, "X-DAYLOOM-STATUS", p.status.c_str());
    // A task with an alarm gets a VALARM. Its trigger is an absolute UTC time, since the duration
    // is set to null.
    if (p.alarm) {
        icalcomponent *alarm = icalcomponent_new_valarm();
        icalcomponent_add_property(alarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
        icaltriggertype trigger{};
        trigger.time = icaltime_from_timet_with_zone(p.alarm, 0, utc);
        trigger.duration = icaldurationtype_null_duration();
        icalcomponent_add_property(alarm, icalproperty_new_trigger(trigger));
        icalcomponent_add_property(alarm, icalproperty_new_description(p.subject.c_str()));
        addX(alarm, "X-DAYLOOM-REMINDER-TYPE", p.type.c_str());
        addX(alarm, "X-DAYLOOM-REMINDER-TIME", p.time.c_str());
        // The VALARM becomes a child of the VTODO and is printed inside it.
        icalcomponent_add_component(todo, alarm);
    }
    return todo;
}

icaltimetype stampOfNow()
{
    // The fixed now as a UTC time, used as DTSTAMP for every VTODO.
    return icaltime_from_timet_with_zone(time_t(now.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

// The same VTODOs, built and printed with libical's calls alone, as one
// calendar tree printed at the end.
QByteArray libicalAlone(const std::vector<Plain> &plain)
{
    // Every VTODO is added under one calendar, and the text is printed once at the end, so the
    // whole tree is in memory at its peak.
    IcalComponentPtr calendar(icalcomponent_new_vcalendar());
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid("-//Dayloom//Dayloom 1.0//EN"));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    const icaltimetype stamp = stampOfNow();
    for (const Plain &p : plain)
        icalcomponent_add_component(calendar.get(), plainVtodo(p, stamp));
    // The _r variant returns a buffer the caller must free, so it is copied into bytes and then
    // freed with icalmemory_free_buffer.
    char *text = icalcomponent_as_ical_string_r(calendar.get());
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

// The same again, each VTODO printed as soon as it is built and freed, into
// a buffer reserved at once: libical's least work for the file.
QByteArray libicalStreamed(const std::vector<Plain> &plain)
{
    QByteArray bytes;
    // Reserves 512 bytes per task up front; for 100,000 tasks that is 51,200,000 bytes, so the
    // appends seldom reallocate.
    bytes.reserve(qsizetype(plain.size()) * 512);
    // No calendar component exists here, so its opening and closing lines are written by hand with
    // CRLF endings.
    bytes.append("BEGIN:VCALENDAR\r\nPRODID:-//Dayloom//Dayloom 1.0//EN\r\nVERSION:2.0\r\n");
    const icaltimetype stamp = stampOfNow();
    for (const Plain &p : plain) {
        // Each VTODO is built, printed and appended in turn, without a calendar tree.
        IcalComponentPtr todo(plainVtodo(p, stamp));
        char *text = icalcomponent_as_ical_string_r(todo.get());
        bytes.append(text);
        icalmemory_free_buffer(text);
    }
    bytes.append("END:VCALENDAR\r\n");
    return bytes;
}

// Shared by all five benchmarks and built once, by whichever of them runs first.
struct Data
{
    QString dir;    // a scratch copy whose tasks have their identity
    QString output; // where the export writes
    std::vector<Plain> plain;
};

// The static is built on the first call only. Later calls ignore their SETS. That first call
// happens before the timed loop, so the build is never timed.
Data &data(const BenchSets &sets)
{
    static Data d = [&] {
        Data made;
        // Uses the reminder set with two rows per task, copied because the first export writes
        // UIDs into the tasks.
        made.dir = BenchData::scratchCopy(BenchData::reminderDatabase(sets.dataRoot, tasks, 2), sets.scratchRoot);
        made.output = QDir(sets.scratchRoot).filePath(QStringLiteral("export.ics"));
        Connection connection = Connection::openProgramDatabase(made.dir);
        // The first export gives every task its UID; the timed ones find them.
        const std::vector<VtodoTask> list = IcsExport::tasks(connection, std::nullopt, now);
        made.plain = plainCopy(list);
        // This file is the import's input. exportIcs rewrites the same path with each run.
        writeFile(made.output, IcsExport::calendar(list, now));
        return made;
    }();
    return d;
}

void exportIcs(benchmark::State &state, const BenchSets *sets)
{
    const Data &d = data(*sets);
    Connection connection = Connection::openProgramDatabase(d.dir);
    qint64 bytes = 0;
    for (auto _ : state) {
        const IcsExport::File file = IcsExport::file(connection, std::nullopt, now, now);
        // The export must hold exactly 100,000 tasks and be written in full, or the run is marked
        // as failed.
        if (file.tasks != tasks || !writeFile(d.output, file.bytes))
            state.SkipWithError("the export did not finish");
        bytes = file.bytes.size();
    }
    state.counters["bytes"] = double(bytes);
}

void libicalOnly(benchmark::State &state, const BenchSets *sets)
{
    const Data &d = data(*sets);
    const QString path = QDir(sets->scratchRoot).filePath(QStringLiteral("libical-alone.ics"));
    qint64 bytes = 0;
    for (auto _ : state) {
        // The libical side also writes its file, so both sides of the figure pay for the write.
        const QByteArray text = libicalAlone(d.plain);
        if (!writeFile(path, text))
            state.SkipWithError("the file could not be written");
        bytes = text.size();
    }
    state.counters["bytes"] = double(bytes);
}

void libicalStreamedOnly(benchmark::State &state, const BenchSets *sets)
{
    const Data &d = data(*sets);
    const QString path = QDir(sets->scratchRoot).filePath(QStringLiteral("libical-streamed.ics"));
    for (auto _ : state) {
        if (!writeFile(path, libicalStreamed(d.plain)))
            state.SkipWithError("the file could not be written");
    }
}

void exportCsv(benchmark::State &state, const BenchSets *sets)
{
    const Data &d = data(*sets);
    Connection connection = Connection::openProgramDatabase(d.dir);
    const QString path = QDir(sets->scratchRoot).filePath(QStringLiteral("export-100000.csv"));
    for (auto _ : state) {
        // The range from 1900 to 9999 takes in every task, whatever its dates.
        const TaskExport::File file = TaskExport::file(connection, QDate(1900, 1, 1), QDate(9999, 12, 31));
        if (file.tasks != tasks || !writeFile(path, file.bytes))
            state.SkipWithError("the export did not finish");
    }
}

void importIcs(benchmark::State &state, const BenchSets *sets)
{
    const Data &d = data(*sets);
    const QString path = QDir(sets->scratchRoot).filePath(QStringLiteral("import/TaskDetails.mdb"));
    QDir().mkpath(QFileInfo(path).path());
    for (auto _ : state) {
        // A new empty database is made each iteration, untimed, so every timed import adds all the
        // tasks into an empty one.
        state.PauseTiming();
        QFile::remove(path);
        NewDatabase::create(path);
        Connection connection = Connection::open(path);
        state.ResumeTiming();
        const IcsImport::Result result = IcsImport::runFile(connection, d.output);
        // Every task in the file must be added, or the run is marked as failed.
        if (result.added != tasks)
            state.SkipWithError("the import did not take every task");
    }
}

} // namespace

void add(const BenchSets &sets, ResultTable &table)
{
    // The benchmarks run after add() returns, so they get a pointer to this static copy and not to
    // the caller's SETS.
    static BenchSets kept;
    kept = sets;
    const auto reg = [](const char *name, void (*fn)(benchmark::State &, const BenchSets *)) {
        benchmark::RegisterBenchmark(name, fn, &kept)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1)
            ->Repetitions(scalingRepetitions)
            ->ReportAggregatesOnly(true);
    };
    reg("ics_libical_alone/100000", libicalOnly);
    reg("ics_libical_streamed/100000", libicalStreamedOnly);
    reg("ics_export/100000", exportIcs);
    reg("ics_csv_export/100000", exportCsv);
    reg("ics_import/100000", importIcs);
    // Met when the export takes at most 1.3 × the time libical alone takes to build the tree and
    // print it once.
    table.addFigure({QStringLiteral("Exporting 100,000 tasks with reminders to .ics"), "ics_export/100000",
                     QStringLiteral("the same VTODOs built and printed with libical alone, from memory"),
                     {"ics_libical_alone/100000"}, 1.3, 0, QStringLiteral("≤ 1.3 × reference")});
    // A factor of 1000 with the target "reported only": the row shows the ratio and passes unless
    // the export takes over 1000 × the reference.
    table.addFigure({QStringLiteral("The same .ics export against libical printing each VTODO as it is made"),
                     "ics_export/100000",
                     QStringLiteral("the same VTODOs built, printed one at a time and freed with libical alone,"
                                    " from memory"),
                     {"ics_libical_streamed/100000"}, 1000, 0, QStringLiteral("reported only")});
    table.addFigure({QStringLiteral("The same .ics export against the CSV export"), "ics_export/100000",
                     QStringLiteral("the CSV export of the same 100,000 tasks"), {"ics_csv_export/100000"}, 1000, 0,
                     QStringLiteral("reported only")});
    // Met when importing takes at most 3 × the time of the .ics export.
    table.addFigure({QStringLiteral("Importing them into an empty database"), "ics_import/100000",
                     QStringLiteral("the .ics export above"), {"ics_export/100000"}, 3, 0,
                     QStringLiteral("≤ 3 × reference")});
}

} // namespace IcalBench
