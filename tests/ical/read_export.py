"""Reads an iCalendar file with Python's icalendar and prints, as JSON, the
properties Dayloom maps for each VTODO, so a test can compare them."""
import json
import sys

from icalendar import Calendar


def when(value):
    if value is None:
        return None
    dt = value.dt
    if hasattr(dt, "hour"):
        return {"datetime": dt.strftime("%Y-%m-%dT%H:%M:%S"),
                "utc": dt.tzinfo is not None and dt.utcoffset().total_seconds() == 0}
    return {"date": dt.isoformat()}


def text(component, name):
    value = component.get(name)
    return None if value is None else str(value)


def categories(component):
    value = component.get("CATEGORIES")
    if value is None:
        return []
    values = value if isinstance(value, list) else [value]
    out = []
    for v in values:
        out.extend(str(c) for c in v.cats)
    return out


with open(sys.argv[1], "rb") as f:
    calendar = Calendar.from_ical(f.read())

result = {"prodid": str(calendar.get("PRODID")), "version": str(calendar.get("VERSION")), "todos": []}
for todo in calendar.walk("VTODO"):
    alarms = []
    for alarm in todo.walk("VALARM"):
        alarms.append({
            "action": text(alarm, "ACTION"),
            "trigger": when(alarm.get("TRIGGER")),
            "description": text(alarm, "DESCRIPTION"),
            "type": text(alarm, "X-DAYLOOM-REMINDER-TYPE"),
            "time": text(alarm, "X-DAYLOOM-REMINDER-TIME"),
        })
    result["todos"].append({
        "uid": text(todo, "UID"),
        "summary": text(todo, "SUMMARY"),
        "description": text(todo, "DESCRIPTION"),
        "due": when(todo.get("DUE")),
        "dtstart": when(todo.get("DTSTART")),
        "categories": categories(todo),
        "status": text(todo, "STATUS"),
        "xstatus": text(todo, "X-DAYLOOM-STATUS"),
        "percent": text(todo, "PERCENT-COMPLETE"),
        "completed": when(todo.get("COMPLETED")),
        "lastmodified": when(todo.get("LAST-MODIFIED")),
        "dtstamp": when(todo.get("DTSTAMP")),
        "alarms": alarms,
    })
json.dump(result, sys.stdout)
