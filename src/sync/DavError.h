#pragma once

#include "sync/ServerCertificate.h"

#include <QString>

// Why a request to the server did not succeed, with a message in plain words
// for the user. A default value means success.
struct DavError
{
    enum Kind {
        None,
        Refused,            // the address is not one Dayloom talks to
        Network,            // no connection, cut off, TLS failure
        Certificate,        // a certificate the user has not accepted; see certificate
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
    ServerCertificate certificate; // for Certificate only

    bool ok() const { return kind == None; }

    // The error for an HTTP status that is not success; WHAT names what was asked.
    static DavError fromStatus(int status, const QString &reason, const QString &what);
    static DavError make(Kind kind, const QString &message, int status = 0)
    {
        DavError error;
        error.kind = kind;
        error.httpStatus = status;
        error.message = message;
        return error;
    }
    // A certificate that failed the checks and is not the one accepted for its server.
    static DavError untrusted(const ServerCertificate &certificate);
};
