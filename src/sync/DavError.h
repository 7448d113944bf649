#pragma once

#include <QString>

// Why a request to the server did not succeed, with a message in plain words
// for the user. A default value means success.
struct DavError
{
    enum Kind {
        None,
        Refused,            // the address is not one Dayloom talks to
        Network,            // no connection, cut off, TLS failure
        Timeout,            // no answer within the time-out
        Unauthorized,       // 401
        Forbidden,          // 403
        NotFound,           // 404
        PreconditionFailed, // 412: changed or created meanwhile
        Server,             // 5xx
        MalformedXml,       // an answer that cannot be read
        Http,               // any other status that is not success
    };

    Kind kind = None;
    int httpStatus = 0;
    QString message;

    bool ok() const { return kind == None; }

    // The error for an HTTP status that is not success; WHAT names what was asked.
    static DavError fromStatus(int status, const QString &reason, const QString &what);
    static DavError make(Kind kind, const QString &message, int status = 0) { return {kind, status, message}; }
};
