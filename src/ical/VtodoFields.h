#pragma once

#include "ical/IcalPtr.h"
#include "ical/VtodoMapping.h"
#include "ical/VtodoTask.h"

#include <QMap>
#include <QString>
#include <QStringList>

// A task's mapped fields one by one, named by the property that carries
// each (SUMMARY, DESCRIPTION, DTSTART, DUE, CATEGORIES, STATUS, VALARM):
// what a two-way sync compares, merges and writes back field by field.
namespace VtodoFields {

// Every field's name, in mapping order.
const QStringList &names();

// The fields as text to compare: equal text means the same value here
// (a category compared ignoring case, a missing start date as the due date,
// a missing due date as an empty text, so that losing it is a change).
QMap<QString, QString> of(const VtodoTask &task);

// TARGET with the fields NAMES taken from SOURCE.
VtodoTask take(VtodoTask target, const VtodoTask &source, const QStringList &names);

// Rewrites in VTODO only the properties of the fields NAMES, from TASK,
// and stamps it with TASK's last-modified time and the context's DTSTAMP.
// Everything else in it stays: properties not mapped, other VALARMs,
// X-properties, further categories, and the time of day of a DUE or
// DTSTART given as a date-time.
void patch(icalcomponent *vtodo, const VtodoTask &task, const QStringList &names,
           const VtodoMapping::WriteContext &context);

// Whether libical noted a component cut short or malformed anywhere in
// COMPONENT: what was read of it is not to be taken.
bool hasComponentError(icalcomponent *component);

// The first VTODO of a calendar object's text, parsed; null when none (also
// inside an object of no kind libical knows, which it could not print back),
// or when the text is damaged (a component cut short) or goes beyond what
// libical is given (CalendarBounds::refusal says why): then DAMAGED is set.
// The object (a VCALENDAR) is handed back in CALENDAR for its VTIMEZONEs.
icalcomponent *firstVtodo(const QString &calendarData, IcalComponentPtr &calendar, bool *damaged = nullptr);

} // namespace VtodoFields
