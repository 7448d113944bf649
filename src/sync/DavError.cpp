#include "sync/DavError.h"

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
