#include "sync/DavError.h"

#include <QStringList>

DavError DavError::fromStatus(int status, const QString &reason, const QString &what)
{
    const QString code = QString::number(status) + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason);
    switch (status) {
    case 401:
        return make(Unauthorized, QStringLiteral("The server did not accept the user name or password (%1).").arg(code),
                    status);
    case 403:
        return make(Forbidden, QStringLiteral("The server does not allow %1 (%2).").arg(what, code), status);
    case 404:
        return make(NotFound, QStringLiteral("The server has no such %1 (%2).").arg(what, code), status);
    case 412:
        return make(PreconditionFailed,
                    QStringLiteral("The task was changed or created on the server since the last sync; %1 was not "
                                   "done (%2).")
                        .arg(what, code),
                    status);
    default:
        break;
    }
    if (status >= 500)
        return make(Server, QStringLiteral("The server failed on %1 (%2). Try again later.").arg(what, code), status);
    return make(Http, QStringLiteral("The server refused %1 (%2).").arg(what, code), status);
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
    error.certificate = certificate;
    return error;
}
