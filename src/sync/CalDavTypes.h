#pragma once

#include "sync/DavError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

// What the CalDAV client hands back. Hrefs are the server's own text: an
// absolute path, percent-encoded as the server sent it.

// A collection that holds tasks (VTODO).
struct TaskList
{
    QString href;
    QString displayName;
};

struct Discovery
{
    DavError error;
    QUrl principal;
    QUrl calendarHome;
    QList<TaskList> lists;
};

struct CreatedList
{
    DavError error;
    TaskList list;
};

// One object and the version the server knows it by.
struct ObjectVersion
{
    QString href;
    QString etag;
    bool operator==(const ObjectVersion &) const = default;
};

struct Changes
{
    enum class Method { SyncCollection, EtagListing };

    DavError error;
    QList<ObjectVersion> changed; // new or changed since the last sync
    QStringList removed;          // gone from the server since the last sync
    QString syncToken;            // to keep for next time; empty without sync-collection
    Method method = Method::SyncCollection;
    // The stored token was no longer valid: the changes were found by
    // comparing every object with the versions known from the last sync.
    bool fullResync = false;
    // The server still cut the list short after many rounds; ask again with
    // the new token for the rest. Removed objects are then not known yet.
    bool moreToCome = false;
};

struct CalendarObject
{
    QString href;
    QString etag;
    QString calendarData; // the whole iCalendar object as the server gave it
};

struct FetchedObjects
{
    DavError error;
    QList<CalendarObject> objects;
    QStringList missing;     // asked for, not on the server (404)
    QStringList undelivered; // asked for, neither sent nor said to be gone
};

struct Stored
{
    DavError error;
    QString etag; // the version the server now holds
};

// The versions known from the last sync, by href; the etag listing and a
// full resync compare against them.
using KnownVersions = QHash<QString, QString>;
