/*
 * Builds the errors the sync code reports, each with a full sentence for the user. A table maps
 * each kind of request to a phrase saying what was being done and what a 404 means it lacks.
 * fromStatus picks the kind and wording from the HTTP status, and the other factories wrap
 * network, size, origin and certificate failures. Every path ends in make, which stores the
 * message after passing it through DavText::plain.
 */
#include "sync/DavError.h"

#include "sync/DavText.h"

#include <QStringList>

namespace {

// What each request was doing, and what a 404 says the server lacks.
struct RequestWords
{
    const char *doing;   // ends the clause "…when Dayloom was …"
    const char *missing; // follows "The server "
    bool writesTask;     // a 412 means the task changed on the server
};

// The switch names every enumerator; the last return serves only a value outside them, such as one
// cast from an integer.
RequestWords words(DavRequest request)
{
    switch (request) {
    case DavRequest::FindAccount:
        return {"finding the account", "has no account at this address", false};
    case DavRequest::FindCalendars:
        return {"finding the account's calendars", "has no calendars for this account", false};
    case DavRequest::ListCalendars:
        return {"listing the account's calendars", "has no calendar folder for this account", false};
    case DavRequest::MakeList:
        return {"making the task list", "has no calendar folder to make the task list in", false};
    case DavRequest::ListChanges:
        return {"listing the changes in the task list", "has no task list at the address kept for this file", false};
    case DavRequest::FetchTasks:
        return {"fetching tasks", "has no task list at the address kept for this file", false};
    case DavRequest::StoreTask:
        return {"storing a task", "has no task list to store the task in", true};
    case DavRequest::ReadVersion:
        return {"reading the version of a stored task", "no longer has the task it has just stored", false};
    case DavRequest::DeleteTask:
        return {"deleting a task", "no longer has the task to delete", true};
    }
    return {"talking to it", "has nothing at this address", false};
}

// Used where the doing phrase starts a sentence, as in the 412 message.
QString capitalised(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// Qt's and the XML reader's words end a sentence of ours.
QString clause(const QString &text)
{
    QString result = DavText::shown(text);
    // Every trailing period is removed, so "Host not found." fits mid-sentence and the message
    // ends with a single period of its own.
    while (result.endsWith(QLatin1Char('.')))
        result.chop(1);
    return result;
}

} // namespace

QString DavError::doing(DavRequest request)
{
    return QLatin1String(words(request).doing);
}

DavError DavError::make(Kind kind, const QString &message, int status)
{
    DavError error;
    error.kind = kind;
    error.httpStatus = status;
    error.message = DavText::plain(message);
    return error;
}

DavError DavError::fromStatus(int status, const QString &reason, DavRequest request)
{
    const RequestWords said = words(request);
    const QString doing = QLatin1String(said.doing);
    const QString shownReason = DavText::shown(reason, 80);
    // For example, 404 with reason "Not Found" gives "404 Not Found"; an empty reason gives just
    // "404".
    const QString code = QString::number(status) + (shownReason.isEmpty() ? QString() : QLatin1Char(' ') + shownReason);
    switch (status) {
    case 401:
        return make(Unauthorized,
                    QStringLiteral("The server did not accept the user name or password (%1).").arg(code), status);
    case 403:
        return make(Forbidden, QStringLiteral("The server forbids %1 (%2).").arg(doing, code), status);
    case 404:
        return make(NotFound, QStringLiteral("The server %1 (%2).").arg(QLatin1String(said.missing), code), status);
    case 412:
        // Only requests that write a task get the changed-on-the-server wording; a 412 to any
        // other request breaks out to the generic refusal.
        if (said.writesTask)
            return make(PreconditionFailed,
                        QStringLiteral("%1 did not go through: the task was changed or created on the server since "
                                       "the last sync (%2).")
                            .arg(capitalised(doing), code),
                        status);
        break;
    default:
        break;
    }
    // Every status from 500 up, including ones past 599, counts as a server failure.
    if (status >= 500)
        return make(Server, QStringLiteral("The server failed while %1 (%2). Try again later.").arg(doing, code),
                    status);
    // A 412 to a request that does not write a task keeps the PreconditionFailed kind with the
    // generic words; any other status, such as 400 or 405, is Http.
    return make(status == 412 ? PreconditionFailed : Http,
                QStringLiteral("The server refused %1 (%2).").arg(doing, code), status);
}

DavError DavError::malformed(DavRequest request, const QString &why, int status)
{
    return make(MalformedXml,
                QStringLiteral("Dayloom could not read the server's answer when %1: %2.")
                    .arg(doing(request), clause(why)),
                status);
}

DavError DavError::offOrigin(DavRequest request, const QString &href, const QString &origin)
{
    return make(Refused,
                QStringLiteral("The server's answer when %1 names %2, which is not on %3: Dayloom sends the password "
                               "and tasks only to the account's own server.")
                    .arg(doing(request), DavText::shown(href), origin));
}

DavError DavError::tooLarge(DavRequest request, qint64 limit)
{
    // Whole MiB by integer division: 10485760 bytes gives "10", while 1.5 MiB gives "1".
    return make(TooLarge, QStringLiteral("The server's answer when %1 is larger than %2 MiB, the most Dayloom reads "
                                         "from a server.")
                              .arg(doing(request), QString::number(limit / (1024 * 1024))));
}

DavError DavError::timeout(DavRequest request, const QString &server, double seconds)
{
    // QString::number drops a zero fraction, so 30.0 seconds reads "30".
    return make(Timeout, QStringLiteral("The server at %1 did not answer within %2 seconds when %3.")
                             .arg(server, QString::number(seconds), doing(request)));
}

DavError DavError::network(DavRequest request, const QString &server, const QString &why)
{
    return make(Network, QStringLiteral("Could not talk to the server at %1 when %2: %3.")
                             .arg(server, doing(request), clause(why)));
}

DavError DavError::notSent(DavRequest request, const QString &url, const QString &origin)
{
    return make(Refused, QStringLiteral("Dayloom sent nothing to %1 when %2: that address is not on %3, the "
                                        "account's server.")
                             .arg(DavText::shown(url), doing(request), origin));
}

DavError DavError::untrusted(const ServerCertificate &certificate)
{
    QStringList problems;
    for (const QString &problem : certificate.problems)
        problems << (problem.endsWith(QLatin1Char('.')) ? problem.chopped(1) : problem);
    DavError error = make(Certificate,
                          QStringLiteral("The certificate of %1 is not trusted: %2. Its SHA-256 fingerprint is %3.")
                              .arg(certificate.server, problems.join(QStringLiteral("; ")),
                                   certificate.sha256.isEmpty() ? QStringLiteral("unknown") : certificate.sha256));
    // The certificate stays on the error so the caller can show it or record it as accepted.
    error.certificate = certificate;
    return error;
}
