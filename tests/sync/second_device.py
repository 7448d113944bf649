#!/usr/bin/python3
"""Another device editing the same task list, through Python's caldav.

second_device.py URL USER PASSWORD create UID SUMMARY [DUE]  -> prints the new object's path (DUE as YYYYMMDD)
second_device.py URL USER PASSWORD edit PATH SUMMARY
second_device.py URL USER PASSWORD delete PATH
second_device.py URL USER PASSWORD set PATH NAME VALUE  -> NAME replaced (a date for DUE/DTSTART as YYYYMMDD;
                                                          an empty VALUE removes it)
second_device.py URL USER PASSWORD add PATH NAME VALUE  -> a further property NAME, as text
second_device.py URL USER PASSWORD show PATH            -> prints the object's iCalendar text
second_device.py URL USER PASSWORD list                 -> prints "path<TAB>uid<TAB>summary" per task
second_device.py URL USER PASSWORD batch                -> the commands above, one a line on standard input,
                                                           their words separated by tabs; a PATH "@K" picks the
                                                           K-th task (modulo their number) by summary, and "%p" in
                                                           a later word stands for the first word of the picked
                                                           task's summary. Prints one
                                                           line per command: "ok<TAB>output", "gone" when the
                                                           task picked is not there (any more), "error<TAB>why".
                                                           Edits here stamp LAST-MODIFIED, as most clients do,
                                                           but for a command preceded by the word "unstamped".
URL is the task list; an empty USER means no authentication.
"""
import datetime
import sys
import urllib.parse

import caldav


def entries(calendar):
    found = []
    for todo in calendar.todos(include_completed=True):
        component = todo.icalendar_component
        found.append([urllib.parse.urlparse(str(todo.url)).path, str(component.get("UID", "")),
                      str(component.get("SUMMARY", ""))])
    return found


def stamp(component):
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    for name in ("LAST-MODIFIED", "DTSTAMP"):
        component.pop(name, None)
        component.add(name, now)


def batch(url, client, calendar):
    """Runs the commands read from standard input in one process."""
    known = None  # the tasks on the list, read at the first pick
    for line in sys.stdin:
        words = line.rstrip("\n").split("\t")
        if not words or not words[0]:
            continue
        stamped = words[0] != "unstamped"
        if not stamped:
            words = words[1:]
        command, rest = words[0], words[1:]
        try:
            if rest and rest[0].startswith("@"):
                if known is None:
                    known = entries(calendar)
                if not known:
                    print("gone", flush=True)
                    continue
                known.sort(key=lambda entry: (entry[2], entry[0]))
                picked = known[int(rest[0][1:]) % len(known)]
                # "%p" in a further word: the first word of the picked task's summary.
                rest = [picked[0]] + [word.replace("%p", picked[2].split(" ")[0]) for word in rest[1:]]
            out = run(url, client, calendar, command, rest, stamped)
            if known is not None:
                if command == "create":
                    known.append([out, rest[0], rest[1]])
                elif command == "delete":
                    known = [entry for entry in known if entry[0] != rest[0]]
                elif command == "edit":
                    for entry in known:
                        if entry[0] == rest[0]:
                            entry[2] = rest[1]
            print("ok\t" + (out or "").replace("\n", " "), flush=True)
        except caldav.error.NotFoundError:
            if known is not None:
                known = [entry for entry in known if not rest or entry[0] != rest[0]]
            print("gone", flush=True)
        except Exception as error:  # reported, and the batch goes on
            print("error\t%s: %s" % (type(error).__name__, str(error).replace("\n", " ")), flush=True)


def run(url, client, calendar, command, rest, stamped=False):
    """One command; gives what it prints."""
    out = None
    if command == "create":
        uid, summary, *due = rest
        due = "DUE;VALUE=DATE:%s\r\n" % due[0] if due else ""
        todo = calendar.save_todo(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dayloom tests//second device//EN\r\n"
            "BEGIN:VTODO\r\nUID:%s\r\nDTSTAMP:20240101T090000Z\r\nSUMMARY:%s\r\n%s"
            "END:VTODO\r\nEND:VCALENDAR\r\n" % (uid, summary, due))
        out = urllib.parse.urlparse(str(todo.url)).path
    elif command == "edit":
        path, summary = rest
        todo = caldav.Todo(client=client, url=urllib.parse.urljoin(url, path), parent=calendar)
        todo.load()
        todo.icalendar_component["SUMMARY"] = summary
        if stamped:
            stamp(todo.icalendar_component)
        todo.save()
    elif command in ("set", "add"):
        path, name, value = rest
        todo = caldav.Todo(client=client, url=urllib.parse.urljoin(url, path), parent=calendar)
        todo.load()
        component = todo.icalendar_component
        if command == "set":
            component.pop(name, None)
        if value:
            if name in ("DUE", "DTSTART") and len(value) == 8:
                value = datetime.date(int(value[:4]), int(value[4:6]), int(value[6:]))
            component.add(name, value)
        if stamped:
            stamp(component)
        todo.save()
    elif command == "show":
        (path,) = rest
        todo = caldav.Todo(client=client, url=urllib.parse.urljoin(url, path), parent=calendar)
        todo.load()
        out = todo.data
    elif command == "list":
        out = "".join("%s\t%s\t%s\n" % tuple(entry) for entry in entries(calendar))
    elif command == "delete":
        (path,) = rest
        caldav.Todo(client=client, url=urllib.parse.urljoin(url, path), parent=calendar).delete()
    else:
        raise ValueError("unknown command " + command)
    return out


def main():
    url, user, password, command, *rest = sys.argv[1:]
    client = caldav.DAVClient(url=url, username=user or None, password=password or None)
    calendar = caldav.Calendar(client=client, url=url)
    if command == "batch":
        batch(url, client, calendar)
        return
    try:
        out = run(url, client, calendar, command, rest)
    except ValueError as error:
        sys.exit(str(error))
    if out is not None:
        sys.stdout.write(out if command in ("show", "list") else out + "\n")


if __name__ == "__main__":
    main()
