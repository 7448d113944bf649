/*
 * Converts tasks to and from libical VTODO components through one table of rows, each pairing a
 * field's write function with its read function. toVtodo runs every row's write in table order on
 * a new component, and fromVtodo runs every row's read into one task, stopping at the first row
 * that gives a reason. Text that iCalendar or libical would not carry exactly goes out cleaned,
 * with a percent-encoded exact copy in an X-property; reading prefers that copy while it still
 * agrees with the plain value. Times pass through the contexts' scratch buffer and per-context
 * memories of zone conversions, which both change through const references.
 */
#include "ical/VtodoMapping.h"

#include "store/DateText.h"

#include <QByteArray>
#include <QUrl>

#include <algorithm>
#include <string>

namespace {

using VtodoMapping::ReadContext;
using VtodoMapping::WriteContext;

// TEXT values hold no control characters but tabs and line breaks; such a
// text goes out without them, and exactly in an X-property beside it.
bool isIcalSafe(QChar c)
{
    // Tab, line feed and every code unit from 0x20 up except DEL pass; carriage returns and other
    // control characters do not.
    return c == QLatin1Char('\t') || c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7f);
}

QString icalSafe(const QString &text)
{
    // The common case: nothing to clean, so the input is handed back unchanged.
    if (std::all_of(text.cbegin(), text.cend(), isIcalSafe))
        return text; // shared, not copied
    QString safe;
    safe.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A CR that begins a CRLF is dropped and a lone CR becomes LF, so "a\r\nb\rc" comes out as
        // "a\nb\nc"; other unsafe characters are dropped.
        if (c == QLatin1Char('\r')) {
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                continue;
            safe += QLatin1Char('\n');
        } else if (isIcalSafe(c)) {
            safe += c;
        }
    }
    return safe;
}

// TEXT as UTF-8 in the context's buffer, valid until its next use: the
// export writes hundreds of thousands of values, and an allocation for each
// would cost more than libical's own work.
const char *utf8In(std::string &buffer, QStringView text)
{
    // Copied as ASCII in one pass without a branch per character, then
    // converted properly in the rare case that it was not ASCII.
    buffer.resize(size_t(text.size()));
    // The buffer is sized for one byte per UTF-16 unit, which is right only while every unit is
    // ASCII.
    const char16_t *from = text.utf16();
    char *to = buffer.data();
    // SEEN collects the bits of every unit, so it reaches 0x80 or more exactly when some unit is
    // outside ASCII.
    char16_t seen = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        seen |= from[i];
        to[i] = char(from[i]);
    }
    // For example "é" (0xE9) makes SEEN at least 0x80, and the truncated copy is replaced by a
    // real UTF-8 encoding.
    if (seen >= 0x80)
        buffer = text.toUtf8().toStdString();
    return buffer.c_str();
}

bool hasEndBlanks(const QString &text)
{
    return !text.isEmpty() && (text.front().isSpace() || text.back().isSpace());
}

// Whether a text goes out as it is: libical drops blanks at the ends of a
// value, and a category's commas and semicolons would split it.
bool needsExactCopy(const QString &text, const QString &safe, bool category)
{
    // The size check is a cheap first test before the full comparison; a cleaned text that
    // differs, or blanks at either end, need the copy.
    if (safe.size() != text.size() || safe != text || hasEndBlanks(safe))
        return true;
    return category && (text.contains(QLatin1Char(',')) || text.contains(QLatin1Char(';')));
}

void addText(icalcomponent *vtodo, icalproperty *(*make)(const char *), const QString &text,
             const WriteContext &context, const char *exactName, bool category = false)
{
    // The plain property always gets the cleaned text, written through the context's shared
    // buffer.
    const QString safe = icalSafe(text);
    icalcomponent_add_property(vtodo, make(utf8In(context.scratch, safe)));
    if (needsExactCopy(text, safe, category)) {
        // The exact copy is percent-encoded, so control characters, blanks, commas and semicolons
        // survive inside the X value.
        icalproperty *exact = icalproperty_new_x(QUrl::toPercentEncoding(text).constData());
        icalproperty_set_x_name(exact, exactName);
        icalcomponent_add_property(vtodo, exact);
    }
}

// libical's X-property constructor does not take the name, so it is set afterwards.
void addX(icalcomponent *component, const char *name, const char *value)
{
    icalproperty *property = icalproperty_new_x(value);
    icalproperty_set_x_name(property, name);
    icalcomponent_add_property(component, property);
}

void addX(icalcomponent *component, const char *name, const QString &value, const WriteContext &context)
{
    addX(component, name, utf8In(context.scratch, value));
}

icalproperty *firstX(icalcomponent *component, const char *name)
{
    // Only the first match counts; the name is compared ignoring case.
    for (icalproperty *p = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char *xName = icalproperty_get_x_name(p);
        if (xName && qstricmp(xName, name) == 0)
            return p;
    }
    return nullptr;
}

QString xValue(icalcomponent *component, const char *name)
{
    icalproperty *p = firstX(component, name);
    if (!p)
        return {};
    const char *value = icalproperty_get_x(p);
    return value ? QString::fromUtf8(value) : QString();
}

// TEXT, or its exact copy when that copy still says the same (for a
// category: begins with it): another program's edit of the text wins.
QString readText(const char *value, icalcomponent *vtodo, const char *exactName, bool category = false)
{
    // A missing value reads as empty text, and the isNull check makes even that empty text
    // non-null.
    QString text = QString::fromUtf8(value ? value : "");
    if (text.isNull())
        text = QStringLiteral("");
    const QString exactCopy = xValue(vtodo, exactName);
    if (!exactCopy.isEmpty()) {
        // The copy is decoded and compared cleaned and trimmed. For example, SUMMARY "Draft" with
        // a copy of " Draft " gives " Draft "; after another program sets SUMMARY to "Final" the
        // copy no longer matches and "Final" is returned.
        const QString exact = QString::fromUtf8(QByteArray::fromPercentEncoding(exactCopy.toLatin1()));
        const QString safe = icalSafe(exact).trimmed();
        // A category only needs its plain value to be non-blank and to begin the copy, as the
        // plain value may be shorter than the copy when it held a comma.
        if (category ? !text.trimmed().isEmpty() && safe.startsWith(text.trimmed()) : safe == text.trimmed())
            return exact;
    }
    return text;
}

icaltimetype icalDate(const QDate &date)
{
    // Starts from libical's null date so every time field is zero, and is_date marks it as DATE.
    icaltimetype t = icaltime_null_date();
    t.year = date.year();
    t.month = date.month();
    t.day = date.day();
    t.is_date = 1;
    return t;
}

icaltimetype icalUtc(const QDateTime &utc)
{
    // Whole seconds only: milliseconds of the QDateTime are dropped.
    return icaltime_from_timet_with_zone(static_cast<time_t>(utc.toSecsSinceEpoch()), 0,
                                         icaltimezone_get_utc_timezone());
}

QDateTime utcOfWallClock(const QDateTime &wallClock, const QTimeZone &zone)
{
    return QDateTime(wallClock.date(), wallClock.time(), zone).toUTC();
}

// The same as seconds since the epoch, through the context's memory.
qint64 utcSecondsOfWallClock(const QDateTime &wallClock, const WriteContext &context)
{
    // An invalid wall clock bypasses the memory, as its key would mean nothing.
    if (!wallClock.isValid())
        return utcOfWallClock(wallClock, context.zone).toSecsSinceEpoch();
    constexpr qint64 msecsPerDay = 86400000;
    // The key counts milliseconds from the Julian day's start, so each distinct wall-clock moment
    // has its own key: day 2,460,000 at 00:00:01 gives 2,460,000 × 86,400,000 + 1,000.
    const qint64 key = wallClock.date().toJulianDay() * msecsPerDay + wallClock.time().msecsSinceStartOfDay();
    const auto known = context.utcOfWallClock.constFind(key);
    if (known != context.utcOfWallClock.cend())
        return *known;
    const qint64 utc = utcOfWallClock(wallClock, context.zone).toSecsSinceEpoch();
    context.utcOfWallClock.insert(key, utc);
    return utc;
}

QDateTime wallClockOfUtc(qint64 secs, const QTimeZone &zone)
{
    // The UTC instant is shown in ZONE, then made a wall-clock value by DateText from that date
    // and time.
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secs, zone);
    return DateText::wallClock(local.date(), local.time());
}

// MAKE's value for KEY, made once per reading context.
template<typename Make>
QDateTime remembered(QHash<qint64, QDateTime> &known, qint64 key, Make make)
{
    // A value computed once for a key is reused for the rest of the context's life, whatever else
    // changed since.
    const auto found = known.constFind(key);
    if (found != known.cend())
        return *found;
    const QDateTime value = make();
    known.insert(key, value);
    return value;
}

// The same through the reading context's memory.
QDateTime wallClockOfUtc(qint64 secs, const ReadContext &context)
{
    return remembered(context.wallClockOfUtc, secs, [&] { return wallClockOfUtc(secs, context.zone); });
}

QDateTime utcOfWallClock(const QDateTime &wallClock, const ReadContext &context)
{
    constexpr qint64 msecsPerDay = 86400000;
    // The same millisecond key as the writing side, stored in the reading context's own memory.
    const qint64 key = wallClock.date().toJulianDay() * msecsPerDay + wallClock.time().msecsSinceStartOfDay();
    return remembered(context.utcOfWallClock, key, [&] { return utcOfWallClock(wallClock, context.zone); });
}

QDate dateOf(const icaltimetype &t)
{
    return QDate(t.year, t.month, t.day);
}

// A date or date-time as a wall-clock value here: a date at midnight, a
// floating time as written, a UTC or zoned time converted to local time.
QDateTime wallClockOf(const icaltimetype &t, const ReadContext &context)
{
    // Null, invalid or impossible dates (such as day 31 of a 30-day month) give an invalid result
    // instead of a wrong date.
    if (icaltime_is_null_time(t) || !icaltime_is_valid_time(t) || !dateOf(t).isValid())
        return {};
    // A time of day is checked too, so a second of 60 or an hour of 24 is refused.
    if (!t.is_date && !QTime::isValid(t.hour, t.minute, t.second))
        return {};
    QDateTime wall;
    if (t.is_date)
        wall = DateText::wallClock(dateOf(t));
    else if (!t.zone && !icaltime_is_utc(t))
        wall = DateText::wallClock(dateOf(t), QTime(t.hour, t.minute, t.second));
    else
        wall = wallClockOfUtc(static_cast<qint64>(icaltime_as_timet_with_zone(t, t.zone)), context);
    // Stored dates have four-digit years.
    if (!wall.isValid() || wall.date().year() < 1 || wall.date().year() > 9999)
        return {};
    return wall;
}

QDateTime utcOf(const icaltimetype &t, const ReadContext &context)
{
    const QDateTime wall = wallClockOf(t, context);
    // An invalid wall clock stays invalid instead of being converted.
    return wall.isValid() ? utcOfWallClock(wall, context) : QDateTime();
}

std::optional<QString> noReason()
{
    return std::nullopt;
}

// ----- the rows' functions -----

void writeUid(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &context)
{
    // The UID text goes through the shared scratch buffer like other values.
    icalcomponent_add_property(vtodo, icalproperty_new_uid(utf8In(context.scratch, task.uid)));
}
std::optional<QString> readUid(icalcomponent *vtodo, VtodoTask &task, const ReadContext &)
{
    // Without control characters, which would not come back the same.
    const char *uid = icalcomponent_get_uid(vtodo);
    task.uid = QString::fromUtf8(uid ? uid : "");
    // Removing control characters can shorten the UID, and the length limit is checked after that.
    task.uid.removeIf([](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
    // A reason here stops fromVtodo before any other row is read, as UID is the first row.
    if (task.uid.size() > VtodoMapping::maxUidLength)
        return QStringLiteral("UID longer than 1,000 characters");
    return noReason();
}

void writeStamps(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &context)
{
    // A stamp given already in libical form is used as is; otherwise the context's QDateTime stamp
    // is converted.
    const icaltimetype stamp = icaltime_is_null_time(context.icalStamp) ? icalUtc(context.stamp) : context.icalStamp;
    icalcomponent_add_property(vtodo, icalproperty_new_dtstamp(stamp));
    // LAST-MODIFIED is written only for a valid time, so a task without one imports as always
    // newer.
    if (task.lastModified.isValid())
        icalcomponent_add_property(vtodo, icalproperty_new_lastmodified(icalUtc(task.lastModified)));
}
std::optional<QString> readStamps(icalcomponent *vtodo, VtodoTask &task, const ReadContext &context)
{
    // An unreadable LAST-MODIFIED leaves lastModified invalid and is not a reason to skip.
    if (icalproperty *p = icalcomponent_get_first_property(vtodo, ICAL_LASTMODIFIED_PROPERTY))
        task.lastModified = utcOf(icalproperty_get_lastmodified(p), context);
    return noReason();
}

void writeSubject(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &context)
{
    addText(vtodo, icalproperty_new_summary, task.subject, context, VtodoMapping::exactSubjectX);
}
std::optional<QString> readSubject(icalcomponent *vtodo, VtodoTask &task, const ReadContext &)
{
    icalproperty *p = icalcomponent_get_first_property(vtodo, ICAL_SUMMARY_PROPERTY);
    task.subject = readText(p ? icalproperty_get_summary(p) : "", vtodo, VtodoMapping::exactSubjectX);
    return noReason();
}

void writeNotes(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &context)
{
    // Null notes write no DESCRIPTION at all, while empty but non-null notes still write one.
    if (!task.notes.isNull())
        addText(vtodo, icalproperty_new_description, task.notes, context, VtodoMapping::exactNotesX);
}
std::optional<QString> readNotes(icalcomponent *vtodo, VtodoTask &task, const ReadContext &)
{
    // libical drops a value that is blank, keeping the exact copy alone.
    icalproperty *p = icalcomponent_get_first_property(vtodo, ICAL_DESCRIPTION_PROPERTY);
    // With neither DESCRIPTION nor its exact copy, notes keep VtodoTask's default.
    if (!p && !firstX(vtodo, VtodoMapping::exactNotesX))
        return noReason();
    // When only the copy is there, the empty plain value matches a blank copy: notes of "  " come
    // back as "  " from its copy "%20%20".
    const QString notes = readText(p ? icalproperty_get_description(p) : "", vtodo, VtodoMapping::exactNotesX);
    // Notes are set only when DESCRIPTION exists or the copy gave text, so an empty copy alone
    // changes nothing.
    if (p || !notes.isEmpty())
        task.notes = notes;
    return noReason();
}

void writeDue(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &)
{
    // Written as DATE only; any time of day the task had elsewhere is not part of this value.
    if (task.dueDate.isValid())
        icalcomponent_add_property(vtodo, icalproperty_new_due(icalDate(task.dueDate)));
}
void writeStart(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &)
{
    if (task.startDate.isValid())
        icalcomponent_add_property(vtodo, icalproperty_new_dtstart(icalDate(task.startDate)));
}
std::optional<QString> readStart(icalcomponent *vtodo, VtodoTask &task, const ReadContext &context)
{
    // An unreadable DTSTART gives an invalid date and no reason to skip.
    if (icalcomponent_get_first_property(vtodo, ICAL_DTSTART_PROPERTY))
        task.startDate = wallClockOf(icalcomponent_get_dtstart(vtodo), context).date();
    return noReason();
}
// DUE, or where there is none, DTSTART with a DURATION (libical adds them);
// without either the task has no due date. Its start is never taken for
// it: a sync would then give the other device a DUE it never had.
std::optional<QString> readDue(icalcomponent *vtodo, VtodoTask &task, const ReadContext &context)
{
    // DURATION alone, or DTSTART alone, does not make a due date.
    const bool fromDuration = icalcomponent_get_first_property(vtodo, ICAL_DURATION_PROPERTY)
        && icalcomponent_get_first_property(vtodo, ICAL_DTSTART_PROPERTY);
    if (!icalcomponent_get_first_property(vtodo, ICAL_DUE_PROPERTY) && !fromDuration)
        return noReason();
    // libical's due getter adds DTSTART and DURATION when there is no DUE.
    task.dueDate = wallClockOf(icalcomponent_get_due(vtodo), context).date();
    // Taken as none, it would be lost on the way back.
    if (!task.dueDate.isValid())
        return QStringLiteral("unreadable due date");
    return noReason();
}

void writeCategory(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &context)
{
    // An empty category writes no CATEGORIES property.
    if (!task.category.isEmpty())
        addText(vtodo, icalproperty_new_categories, task.category, context, VtodoMapping::exactCategoryX, true);
}
std::optional<QString> readCategory(icalcomponent *vtodo, VtodoTask &task, const ReadContext &)
{
    icalproperty *p = icalcomponent_get_first_property(vtodo, ICAL_CATEGORIES_PROPERTY);
    // The exact copy here is the category's own X-property, read with the begins-with rule.
    if (p)
        task.category = readText(icalproperty_get_categories(p), vtodo, VtodoMapping::exactCategoryX, true);
    // A task with no category, or only a blank one, is filed under the import category.
    if (task.category.isEmpty())
        task.category = VtodoMapping::importedCategory();
    return noReason();
}

void writeStatus(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &context)
{
    // Only "In Progress" and "Completed" have their own iCalendar statuses.
    if (task.status == QLatin1String("In Progress")) {
        icalcomponent_add_property(vtodo, icalproperty_new_status(ICAL_STATUS_INPROCESS));
    } else if (task.status == QLatin1String("Completed")) {
        icalcomponent_add_property(vtodo, icalproperty_new_status(ICAL_STATUS_COMPLETED));
        icalcomponent_add_property(vtodo, icalproperty_new_percentcomplete(100));
        // COMPLETED takes the last change time, as the task keeps no separate time of completion.
        if (task.lastModified.isValid())
            icalcomponent_add_property(vtodo, icalproperty_new_completed(icalUtc(task.lastModified)));
    } else {
        icalcomponent_add_property(vtodo, icalproperty_new_status(ICAL_STATUS_NEEDSACTION));
        // Any other status, such as "Waiting", goes out as NEEDS-ACTION with its name in an
        // X-property; statusFromIcal restores only "Waiting" and "Deferred" from it.
        if (task.status != QLatin1String("Not Started"))
            addX(vtodo, VtodoMapping::statusX, task.status, context);
    }
}
std::optional<QString> readStatus(icalcomponent *vtodo, VtodoTask &task, const ReadContext &)
{
    icalproperty *p = icalcomponent_get_first_property(vtodo, ICAL_STATUS_PROPERTY);
    task.status = VtodoMapping::statusFromIcal(p ? icalproperty_get_status(p) : ICAL_STATUS_NONE,
                                               xValue(vtodo, VtodoMapping::statusX));
    return noReason();
}

void writeAlarm(icalcomponent *vtodo, const VtodoTask &task, const WriteContext &context)
{
    if (!task.alarm)
        return;
    const VtodoAlarm &alarm = *task.alarm;
    icalcomponent *valarm = icalcomponent_new_valarm();
    icalcomponent_add_property(valarm, icalproperty_new_action(ICAL_ACTION_DISPLAY));
    icaltriggertype trigger{};
    // The trigger is an absolute time in UTC, converted from the task's wall-clock time through
    // the writing context's memory.
    trigger.time = icaltime_from_timet_with_zone(static_cast<time_t>(utcSecondsOfWallClock(alarm.at, context)), 0,
                                                 icaltimezone_get_utc_timezone());
    trigger.duration = icaldurationtype_null_duration();
    icalcomponent_add_property(valarm, icalproperty_new_trigger(trigger));
    // The alarm's DESCRIPTION is the cleaned subject, with no exact copy.
    icalcomponent_add_property(valarm, icalproperty_new_description(utf8In(context.scratch, icalSafe(task.subject))));
    addX(valarm, VtodoMapping::reminderTypeX, alarm.type, context);
    // A snoozed alarm reports the time of its chain, the time it goes back to after the snooze.
    const QDateTime chain = alarm.snoozed ? alarm.chainAt : alarm.at;
    if (chain.isValid()) {
        const int hour = chain.time().hour();
        const int minute = chain.time().minute();
        // Two digits each for hour and minute, built by hand: 9:05 becomes "09:05".
        const char time[] = {char('0' + hour / 10), char('0' + hour % 10), ':', char('0' + minute / 10),
                             char('0' + minute % 10), '\0'};
        addX(valarm, VtodoMapping::reminderTimeX, time);
    }
    if (alarm.snoozed) {
        addX(valarm, VtodoMapping::snoozedX, "TRUE");
        // A snoozed alarm without a valid chain time still writes the snoozed flag.
        if (alarm.chainAt.isValid())
            addX(valarm, VtodoMapping::chainX, DateText::toStored(alarm.chainAt), context);
    }
    icalcomponent_add_component(vtodo, valarm);
}

// The time a relative trigger works out to, from the start or the due time.
QDateTime relativeTriggerTime(icalcomponent *vtodo, icalproperty *property, const icaltriggertype &trigger,
                              const ReadContext &context)
{
    // RELATED=END measures from DUE; without it, or with START, the base is DTSTART.
    icalparameter *related = icalproperty_get_first_parameter(property, ICAL_RELATED_PARAMETER);
    const bool fromEnd = related && icalparameter_get_related(related) == ICAL_RELATED_END;
    icaltimetype base = fromEnd ? icalcomponent_get_due(vtodo) : icalcomponent_get_dtstart(vtodo);
    // When that base is missing the other one is used, so an alarm relative to a missing start
    // still has a time.
    if (icaltime_is_null_time(base))
        base = fromEnd ? icalcomponent_get_dtstart(vtodo) : icalcomponent_get_due(vtodo);
    const QDateTime baseUtc = utcOf(base, context);
    if (!baseUtc.isValid())
        return {};
    // The duration is added in seconds: DTSTART at 10:00 UTC with a trigger of -PT15M gives 09:45
    // UTC, shown in local time.
    return wallClockOfUtc(baseUtc.toSecsSinceEpoch() + icaldurationtype_as_int(trigger.duration), context);
}

std::optional<QString> readAlarm(icalcomponent *vtodo, VtodoTask &task, const ReadContext &context)
{
    for (icalcomponent *valarm = icalcomponent_get_first_component(vtodo, ICAL_VALARM_COMPONENT); valarm;
         valarm = icalcomponent_get_next_component(vtodo, ICAL_VALARM_COMPONENT)) {
        icalproperty *p = icalcomponent_get_first_property(valarm, ICAL_TRIGGER_PROPERTY);
        // VALARMs without a TRIGGER are passed over; the first one with a usable time becomes the
        // task's alarm.
        if (!p)
            continue;
        const icaltriggertype trigger = icalproperty_get_trigger(p);
        VtodoAlarm alarm;
        if (!icaltime_is_null_time(trigger.time))
            alarm.at = wallClockOf(trigger.time, context);
        else
            alarm.at = relativeTriggerTime(vtodo, p, trigger, context);
        // An alarm whose time cannot be worked out is skipped, and the next VALARM is tried.
        if (!alarm.at.isValid() || alarm.at.date().year() < 1 || alarm.at.date().year() > 9999)
            continue;
        // Seconds and milliseconds are cut, so an alarm at 09:45:30 reads as 09:45.
        alarm.at = DateText::wallClock(alarm.at.date(), QTime(alarm.at.time().hour(), alarm.at.time().minute()));
        const QString type = xValue(valarm, VtodoMapping::reminderTypeX);
        static const QStringList types = {QStringLiteral("Once"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
                                          QStringLiteral("Monthly"), QStringLiteral("Yearly")};
        // A missing or unknown repeat type reads as "Once".
        alarm.type = types.contains(type) ? type : QStringLiteral("Once");
        // Any case of "TRUE" counts as snoozed; the chain time is read only then.
        alarm.snoozed = xValue(valarm, VtodoMapping::snoozedX).compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        if (alarm.snoozed)
            alarm.chainAt = DateText::parseStored(xValue(valarm, VtodoMapping::chainX));
        task.alarm = alarm;
        break;
    }
    return noReason();
}

} // namespace

namespace VtodoMapping {

QString importedCategory()
{
    return QStringLiteral("Imported");
}

const std::vector<Row> &rows()
{
    // Order matters: toVtodo writes properties in this order and fromVtodo stops at the first
    // reason. VtodoFields finds rows by their field text, such as "Due Date", so renaming one
    // needs the same change there.
    static const std::vector<Row> table = {
        {"(identity)", "UID", writeUid, readUid},
        {"(last change)", "DTSTAMP, LAST-MODIFIED", writeStamps, readStamps},
        {"Subject", "SUMMARY", writeSubject, readSubject},
        {"Notes", "DESCRIPTION", writeNotes, readNotes},
        {"Start Date", "DTSTART;VALUE=DATE", writeStart, readStart},
        {"Due Date", "DUE;VALUE=DATE", writeDue, readDue},
        {"Category", "CATEGORIES (first value)", writeCategory, readCategory},
        {"Status", "STATUS, PERCENT-COMPLETE, COMPLETED, X-DAYLOOM-STATUS", writeStatus, readStatus},
        {"Reminder", "VALARM (ACTION:DISPLAY, TRIGGER in UTC, X-DAYLOOM-REMINDER-*)", writeAlarm, readAlarm},
    };
    return table;
}

icalcomponent *toVtodo(const VtodoTask &task, const WriteContext &context)
{
    icalcomponent *vtodo = icalcomponent_new_vtodo();
    for (const Row &row : rows())
        row.write(vtodo, task, context);
    return vtodo;
}

ReadResult fromVtodo(icalcomponent *vtodo, const ReadContext &context)
{
    VtodoTask task;
    for (const Row &row : rows()) {
        // The first row to give a reason decides the result; fields already read are dropped.
        if (const std::optional<QString> reason = row.read(vtodo, task, context))
            return {std::nullopt, *reason};
    }
    return {task, QString()};
}

QString statusFromIcal(icalproperty_status status, const QString &exactName)
{
    switch (status) {
    case ICAL_STATUS_INPROCESS:
        return QStringLiteral("In Progress");
    case ICAL_STATUS_COMPLETED:
        return QStringLiteral("Completed");
    // CANCELLED has no status of its own here and reads as "Deferred".
    case ICAL_STATUS_CANCELLED:
        return QStringLiteral("Deferred");
    case ICAL_STATUS_NEEDSACTION:
        // NEEDS-ACTION keeps only these names from the X-property, so a written "Deferred" or
        // "Waiting" comes back the same.
        if (exactName == QLatin1String("Waiting") || exactName == QLatin1String("Deferred"))
            return exactName;
        return QStringLiteral("Not Started");
    // A missing or other status, such as tentative values, reads as "Not Started".
    default:
        return QStringLiteral("Not Started");
    }
}

} // namespace VtodoMapping
