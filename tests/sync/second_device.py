#!/usr/bin/python3
"""Another device editing the same task list, through Python's caldav.

second_device.py URL USER PASSWORD create UID SUMMARY  -> prints the new object's path
second_device.py URL USER PASSWORD edit PATH SUMMARY
second_device.py URL USER PASSWORD delete PATH
second_device.py URL USER PASSWORD set PATH NAME VALUE  -> NAME replaced (a date for DUE/DTSTART as YYYYMMDD;
                                                          an empty VALUE removes it)
second_device.py URL USER PASSWORD add PATH NAME VALUE  -> a further property NAME, as text
second_device.py URL USER PASSWORD show PATH            -> prints the object's iCalendar text
second_device.py URL USER PASSWORD list                 -> prints "path<TAB>uid<TAB>summary" per task
URL is the task list; an empty USER means no authentication.
"""
import datetime
import sys
import urllib.parse

import caldav


def main():
    url, user, password, command, *rest = sys.argv[1:]
    client = caldav.DAVClient(url=url, username=user or None, password=password or None)
    calendar = caldav.Calendar(client=client, url=url)
    if command == "create":
        uid, summary = rest
        todo = calendar.save_todo(
            "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dayloom tests//second device//EN\r\n"
            "BEGIN:VTODO\r\nUID:%s\r\nDTSTAMP:20240101T090000Z\r\nSUMMARY:%s\r\n"
            "END:VTODO\r\nEND:VCALENDAR\r\n" % (uid, summary))
        print(urllib.parse.urlparse(str(todo.url)).path)
    elif command == "edit":
        path, summary = rest
        todo = caldav.Todo(client=client, url=urllib.parse.urljoin(url, path), parent=calendar)
        todo.load()
        todo.icalendar_component["SUMMARY"] = summary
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
        todo.save()
    elif command == "show":
        (path,) = rest
        todo = caldav.Todo(client=client, url=urllib.parse.urljoin(url, path), parent=calendar)
        todo.load()
        sys.stdout.write(todo.data)
    elif command == "list":
        for todo in calendar.todos(include_completed=True):
            component = todo.icalendar_component
            print("%s\t%s\t%s" % (urllib.parse.urlparse(str(todo.url)).path, component.get("UID", ""),
                                  component.get("SUMMARY", "")))
    elif command == "delete":
        (path,) = rest
        caldav.Todo(client=client, url=urllib.parse.urljoin(url, path), parent=calendar).delete()
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
