#pragma once

#include "ical/VtodoTask.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>
#include <QStringList>
#include <libical/ical.h>
#include <optional>
#include <string>
#include <vector>

// The one place where a task's fields meet VTODO properties, both ways:
// rows() lists every field with the property it becomes and the functions
// that write and read it. No window code, no database.
namespace VtodoMapping {

// X-properties of the program's own.
inline constexpr const char *statusX = "X-DAYLOOM-STATUS";
inline constexpr const char *reminderTypeX = "X-DAYLOOM-REMINDER-TYPE";
inline constexpr const char *reminderTimeX = "X-DAYLOOM-REMINDER-TIME";
inline constexpr const char *snoozedX = "X-DAYLOOM-SNOOZED";
inline constexpr const char *chainX = "X-DAYLOOM-CHAIN-NEXT";
inline constexpr const char *exactSubjectX = "X-DAYLOOM-EXACT-SUMMARY";
inline constexpr const char *exactNotesX = "X-DAYLOOM-EXACT-DESCRIPTION";
inline constexpr const char *exactCategoryX = "X-DAYLOOM-EXACT-CATEGORY";

// The category a VTODO without CATEGORIES goes into.
QString importedCategory();
// The longest UID taken in.
inline constexpr int maxUidLength = 1000;

struct WriteContext
{
    QDateTime stamp; // UTC: DTSTAMP
    icaltimetype icalStamp = icaltime_null_time(); // the same, made once; null: from stamp
    // Local time here, read once: the C library's conversion checks the
    // zone file at every call.
    QTimeZone zone = QTimeZone::systemTimeZone();
    // Room for one value's UTF-8 at a time.
    mutable std::string scratch;
    // Alarm times in UTC by their wall-clock time here, worked out once:
    // many tasks' reminders share a few times of day, and each conversion
    // looks up the zone's rules.
    mutable QHash<qint64, qint64> utcOfWallClock;
};

// What reading needs beyond the VTODO itself.
struct ReadContext
{
    icalcomponent *calendar = nullptr; // for its VTIMEZONEs
    QTimeZone zone = QTimeZone::systemTimeZone(); // local time here
    // Conversions between UTC and wall-clock time here, kept by the time
    // converted: a file's tasks often share their alarm times and their
    // LAST-MODIFIED (identities given in one pass), and each conversion
    // looks up the zone's rules.
    mutable QHash<qint64, QDateTime> wallClockOfUtc;  // by seconds since the epoch
    mutable QHash<qint64, QDateTime> utcOfWallClock; // by milliseconds from Julian day 0
};

struct Row
{
    const char *field;    // the task's field, as the windows name it
    const char *property; // the iCalendar property
    void (*write)(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &context);
    // Gives a reason when the VTODO cannot become a task.
    std::optional<QString> (*read)(icalcomponent *vtodo, VtodoTask &task, const ReadContext &context);
};

const std::vector<Row> &rows();

// A new VTODO for TASK; the caller owns it.
icalcomponent *toVtodo(const VtodoTask &task, const WriteContext &context);
// The task VTODO describes, or the reason it cannot be one.
struct ReadResult
{
    std::optional<VtodoTask> task;
    QString skipReason;
};
ReadResult fromVtodo(icalcomponent *vtodo, const ReadContext &context);

// A status name for each STATUS value and back.
QString statusFromIcal(icalproperty_status status, const QString &exactName);

} // namespace VtodoMapping
