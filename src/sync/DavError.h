#pragma once

#include "sync/ServerCertificate.h"

#include <QString>

// What Dayloom was asking the server for, to say in a message.
enum class DavRequest {
    FindAccount,   // the principal, from the address given
    FindCalendars, // the principal's calendar home
    ListCalendars, // the calendars in the home
    MakeList,      // MKCALENDAR
    ListChanges,   // sync-collection or the ETag listing
    FetchTasks,    // calendar-multiget
    StoreTask,     // PUT
    ReadVersion,   // the ETag of a task just stored
    DeleteTask,    // DELETE
};

// Why a request to the server did not succeed, with a message in plain words
// for the user. A default value means success.
struct DavError
{
    enum Kind {
        None,
        Refused,            // an address Dayloom does not talk to, or not the account's server
        Network,            // no connection, cut off, TLS failure
        Certificate,        // a certificate the user has not accepted; see certificate
        Timeout,            // no answer within the time-out
        Unauthorized,       // 401
        Forbidden,          // 403
        NotFound,           // 404
        PreconditionFailed, // 412: changed or created meanwhile
        Server,             // 5xx
        MalformedXml,       // an answer that cannot be read or holds what it may not
        TooLarge,           // an answer over the most Dayloom reads
        Http,               // any other status that is not success
    };

    Kind kind = None;
    int httpStatus = 0;
    QString message;
    ServerCertificate certificate; // for Certificate only

    bool ok() const { return kind == None; }

    // The error for an HTTP status that is not success, answered to REQUEST.
    static DavError fromStatus(int status, const QString &reason, DavRequest request);
    // An answer to REQUEST that cannot be used; WHY in plain words.
    static DavError malformed(DavRequest request, const QString &why, int status = 0);
    // The server's answer to REQUEST names HREF, which is not on ORIGIN.
    static DavError offOrigin(DavRequest request, const QString &href, const QString &origin);
    // An answer to REQUEST longer than LIMIT bytes.
    static DavError tooLarge(DavRequest request, qint64 limit);
    // No answer to REQUEST from SERVER ("host:port") within SECONDS.
    static DavError timeout(DavRequest request, const QString &server, double seconds);
    // No connection to SERVER, or one cut short, for REQUEST; WHY in Qt's words.
    static DavError network(DavRequest request, const QString &server, const QString &why);
    // REQUEST was not sent to URL: it is not on ORIGIN, the account's server.
    static DavError notSent(DavRequest request, const QString &url, const QString &origin);
    // MESSAGE is kept without control characters, whatever it quotes.
    static DavError make(Kind kind, const QString &message, int status = 0);
    // A certificate that failed the checks and is not the one accepted for its server.
    static DavError untrusted(const ServerCertificate &certificate);

    // "fetching the tasks": what REQUEST was doing, to end a clause.
    static QString doing(DavRequest request);
};
