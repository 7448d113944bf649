#!/usr/bin/python3
"""Another device editing the same task list, through Python's caldav.

second_device.py URL USER PASSWORD create UID SUMMARY  -> prints the new object's path
second_device.py URL USER PASSWORD edit PATH SUMMARY
second_device.py URL USER PASSWORD delete PATH
URL is the task list; an empty USER means no authentication.
"""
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
    elif command == "delete":
        (path,) = rest
        caldav.Todo(client=client, url=urllib.parse.urljoin(url, path), parent=calendar).delete()
    else:
        sys.exit("unknown command " + command)


if __name__ == "__main__":
    main()
