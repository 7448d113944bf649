#include "ical/VtodoFields.h"

#include "ical/CalendarBounds.h"
#include "ical/IcalParse.h"
#include "store/DateText.h"

#include <vector>

namespace {

const QString summary = QStringLiteral("SUMMARY");
const QString description = QStringLiteral("DESCRIPTION");
const QString dtstart = QStringLiteral("DTSTART");
const QString due = QStringLiteral("DUE");
const QString categories = QStringLiteral("CATEGORIES");
const QString status = QStringLiteral("STATUS");
const QString valarm = QStringLiteral("VALARM");

const VtodoMapping::Row &row(const char *field)
{
    for (const VtodoMapping::Row &r : VtodoMapping::rows()) {
        if (qstrcmp(r.field, field) == 0)
            return r;
    }
    Q_UNREACHABLE();
}

void write(const char *field, icalcomponent *vtodo, const VtodoTask &task, const VtodoMapping::WriteContext &context)
{
    row(field).write(vtodo, task, context);
}

std::vector<icalproperty *> propertiesOf(icalcomponent *component, icalproperty_kind kind)
{
    std::vector<icalproperty *> found;
    for (icalproperty *p = icalcomponent_get_first_property(component, kind); p;
         p = icalcomponent_get_next_property(component, kind))
        found.push_back(p);
    return found;
}

void removeProperty(icalcomponent *component, icalproperty *property)
{
    icalcomponent_remove_property(component, property);
    icalproperty_free(property);
}

void removeAll(icalcomponent *component, icalproperty_kind kind)
{
    for (icalproperty *p : propertiesOf(component, kind))
        removeProperty(component, p);
}

void removeX(icalcomponent *component, const char *name)
{
    for (icalproperty *p : propertiesOf(component, ICAL_X_PROPERTY)) {
        const char *xName = icalproperty_get_x_name(p);
        if (xName && qstricmp(xName, name) == 0)
            removeProperty(component, p);
    }
}

std::vector<icalcomponent *> alarmsOf(icalcomponent *vtodo)
{
    std::vector<icalcomponent *> found;
    for (icalcomponent *c = icalcomponent_get_first_component(vtodo, ICAL_VALARM_COMPONENT); c;
         c = icalcomponent_get_next_component(vtodo, ICAL_VALARM_COMPONENT))
        found.push_back(c);
    return found;
}

// The alarm the mapping reads: the first with a trigger.
icalcomponent *mappedAlarm(icalcomponent *vtodo)
{
    for (icalcomponent *c : alarmsOf(vtodo)) {
        if (icalcomponent_get_first_property(c, ICAL_TRIGGER_PROPERTY))
            return c;
    }
    return nullptr;
}

// The date a DUE or DTSTART given as a date-time falls on here.
QDate localDate(icalproperty *property, const VtodoMapping::ReadContext &context, bool isDue)
{
    icalcomponent *probe = icalcomponent_new_vtodo();
    icalcomponent_add_property(probe, icalproperty_new_clone(property));
    VtodoTask task;
    const VtodoMapping::Row &r = row(isDue ? "Due Date" : "Start Date");
    r.read(probe, task, context);
    icalcomponent_free(probe);
    return isDue ? task.dueDate : task.startDate;
}

// A date-time keeps its time of day and zone and moves by whole days to
// DATE here; a date, or none, is written as the mapping writes it.
void patchDate(icalcomponent *vtodo, const VtodoTask &task, bool isDue, const VtodoMapping::WriteContext &context)
{
    const icalproperty_kind kind = isDue ? ICAL_DUE_PROPERTY : ICAL_DTSTART_PROPERTY;
    const QDate wanted = isDue ? task.dueDate : task.startDate;
    icalproperty *old = icalcomponent_get_first_property(vtodo, kind);
    if (old && wanted.isValid()) {
        icaltimetype t = isDue ? icalproperty_get_due(old) : icalproperty_get_dtstart(old);
        VtodoMapping::ReadContext readContext;
        readContext.zone = context.zone;
        const QDate was = localDate(old, readContext, isDue);
        if (!t.is_date && !icaltime_is_null_time(t) && was.isValid()) {
            icaltime_adjust(&t, int(was.daysTo(wanted)), 0, 0, 0);
            if (isDue)
                icalproperty_set_due(old, t);
            else
                icalproperty_set_dtstart(old, t);
            return;
        }
    }
    removeAll(vtodo, kind);
    write(isDue ? "Due Date" : "Start Date", vtodo, task, context);
}

void patchCategory(icalcomponent *vtodo, const VtodoTask &task, const VtodoMapping::WriteContext &context)
{
    std::vector<icalproperty *> rest = propertiesOf(vtodo, ICAL_CATEGORIES_PROPERTY);
    if (!rest.empty()) {
        removeProperty(vtodo, rest.front());
        rest.erase(rest.begin());
    }
    removeX(vtodo, VtodoMapping::exactCategoryX);
    // The task's category first: it is the one read back.
    for (icalproperty *p : rest)
        icalcomponent_remove_property(vtodo, p);
    write("Category", vtodo, task, context);
    for (icalproperty *p : rest)
        icalcomponent_add_property(vtodo, p);
}

void patchAlarm(icalcomponent *vtodo, const VtodoTask &task, const VtodoMapping::WriteContext &context)
{
    if (!task.alarm) {
        // Dismissed: no alarm of the task's is left to go off elsewhere.
        for (icalcomponent *c : alarmsOf(vtodo)) {
            icalcomponent_remove_component(vtodo, c);
            icalcomponent_free(c);
        }
        return;
    }
    if (icalcomponent *mine = mappedAlarm(vtodo)) {
        icalcomponent_remove_component(vtodo, mine);
        icalcomponent_free(mine);
    }
    // The task's alarm first: it is the one read back.
    const std::vector<icalcomponent *> others = alarmsOf(vtodo);
    for (icalcomponent *c : others)
        icalcomponent_remove_component(vtodo, c);
    write("Reminder", vtodo, task, context);
    for (icalcomponent *c : others)
        icalcomponent_add_component(vtodo, c);
}

} // namespace

namespace VtodoFields {

const QStringList &names()
{
    static const QStringList list = {summary, description, dtstart, due, categories, status, valarm};
    return list;
}

QMap<QString, QString> of(const VtodoTask &task)
{
    QMap<QString, QString> fields;
    fields.insert(summary, task.subject);
    fields.insert(description, task.notes.isNull() ? QStringLiteral("") : task.notes);
    fields.insert(dtstart, (task.startDate.isValid() ? task.startDate : task.dueDate).toString(Qt::ISODate));
    fields.insert(due, task.dueDate.toString(Qt::ISODate));
    fields.insert(categories, task.category.toUpper());
    fields.insert(status, task.status);
    QString alarm;
    if (task.alarm) {
        alarm = DateText::toStored(task.alarm->at) + QLatin1Char('|') + task.alarm->type;
        if (task.alarm->snoozed)
            alarm += QStringLiteral("|snoozed|") + DateText::toStored(task.alarm->chainAt);
    }
    fields.insert(valarm, alarm);
    return fields;
}

VtodoTask take(VtodoTask target, const VtodoTask &source, const QStringList &names)
{
    for (const QString &name : names) {
        if (name == summary)
            target.subject = source.subject;
        else if (name == description)
            target.notes = source.notes;
        else if (name == dtstart)
            target.startDate = source.startDate.isValid() ? source.startDate : source.dueDate;
        else if (name == due)
            target.dueDate = source.dueDate;
        else if (name == categories)
            target.category = source.category;
        else if (name == status)
            target.status = source.status;
        else if (name == valarm)
            target.alarm = source.alarm;
    }
    return target;
}

void patch(icalcomponent *vtodo, const VtodoTask &task, const QStringList &names,
           const VtodoMapping::WriteContext &context)
{
    const bool datesChange = names.contains(dtstart) || names.contains(due);
    // A due date given as a DURATION from DTSTART becomes a DUE of its own
    // before either date moves: the two may not stand together, and a new
    // start would drag the due date along.
    if (datesChange && icalcomponent_get_first_property(vtodo, ICAL_DURATION_PROPERTY)) {
        removeAll(vtodo, ICAL_DURATION_PROPERTY);
        if (!names.contains(due) && !icalcomponent_get_first_property(vtodo, ICAL_DUE_PROPERTY))
            write("Due Date", vtodo, task, context);
    }
    for (const QString &name : names) {
        if (name == summary) {
            removeAll(vtodo, ICAL_SUMMARY_PROPERTY);
            removeX(vtodo, VtodoMapping::exactSubjectX);
            write("Subject", vtodo, task, context);
        } else if (name == description) {
            removeAll(vtodo, ICAL_DESCRIPTION_PROPERTY);
            removeX(vtodo, VtodoMapping::exactNotesX);
            write("Notes", vtodo, task, context);
        } else if (name == dtstart) {
            patchDate(vtodo, task, false, context);
        } else if (name == due) {
            patchDate(vtodo, task, true, context);
        } else if (name == categories) {
            patchCategory(vtodo, task, context);
        } else if (name == status) {
            for (const icalproperty_kind kind : {ICAL_STATUS_PROPERTY, ICAL_PERCENTCOMPLETE_PROPERTY,
                                                 ICAL_COMPLETED_PROPERTY})
                removeAll(vtodo, kind);
            removeX(vtodo, VtodoMapping::statusX);
            write("Status", vtodo, task, context);
        } else if (name == valarm) {
            patchAlarm(vtodo, task, context);
        }
    }
    // Without DTSTART the task here starts when it was due; once the due
    // date moves or goes, its start is said outright.
    if (names.contains(due) && !icalcomponent_get_first_property(vtodo, ICAL_DTSTART_PROPERTY)
        && task.startDate.isValid() && task.startDate != task.dueDate)
        write("Start Date", vtodo, task, context);
    removeAll(vtodo, ICAL_DTSTAMP_PROPERTY);
    removeAll(vtodo, ICAL_LASTMODIFIED_PROPERTY);
    write("(last change)", vtodo, task, context);
}

bool hasComponentError(icalcomponent *component)
{
    // Component by component, without recursion: a tree may be deep.
    std::vector<icalcomponent *> pending{component};
    while (!pending.empty()) {
        icalcomponent *c = pending.back();
        pending.pop_back();
        for (icalproperty *p = icalcomponent_get_first_property(c, ICAL_XLICERROR_PROPERTY); p;
             p = icalcomponent_get_next_property(c, ICAL_XLICERROR_PROPERTY)) {
            icalparameter *type = icalproperty_get_first_parameter(p, ICAL_XLICERRORTYPE_PARAMETER);
            if (type && icalparameter_get_xlicerrortype(type) == ICAL_XLICERRORTYPE_COMPONENTPARSEERROR)
                return true;
        }
        for (icalcomponent *child = icalcomponent_get_first_component(c, ICAL_ANY_COMPONENT); child;
             child = icalcomponent_get_next_component(c, ICAL_ANY_COMPONENT))
            pending.push_back(child);
    }
    return false;
}

icalcomponent *firstVtodo(const QString &calendarData, IcalComponentPtr &calendar, bool *damaged)
{
    const QByteArray text = calendarData.toUtf8();
    // Beyond the bounds libical does not read it at all: it stays unread
    // here, as a text damaged on the way would.
    calendar.reset(CalendarBounds::refusal(text).isEmpty() ? IcalParse::parse(text) : nullptr);
    // A component cut short is no task to take, whatever was read of it.
    const bool broken = !calendar || hasComponentError(calendar.get());
    if (damaged)
        *damaged = broken;
    if (broken)
        return nullptr;
    const icalcomponent_kind kind = icalcomponent_isa(calendar.get());
    if (kind == ICAL_VTODO_COMPONENT)
        return calendar.get();
    // An object of a kind libical has no name for (BEGIN:CALENDAR) could
    // not be written back: libical prints nothing for it.
    if (kind == ICAL_NO_COMPONENT)
        return nullptr;
    return icalcomponent_get_first_component(calendar.get(), ICAL_VTODO_COMPONENT);
}

} // namespace VtodoFields
