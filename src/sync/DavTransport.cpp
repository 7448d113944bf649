#include "sync/DavTransport.h"

#include "sync/Multistatus.h"
#include "sync/ServerUrl.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QTimer>
#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lcDav, "dayloom.sync.dav", QtWarningMsg)

const QByteArray DavTransport::xmlType = QByteArrayLiteral("application/xml; charset=utf-8");

// What happened to one request besides its answer.
struct DavTransport::Outcome
{
    bool timedOut = false;
    std::optional<ServerCertificate> refused; // the certificate that stopped the request
};

namespace {

// The server's own certificate: the first of the chain it sent.
QSslCertificate serverCertificate(const QNetworkReply *reply, const QList<QSslError> &errors)
{
    const QSslCertificate peer = reply->sslConfiguration().peerCertificate();
    if (!peer.isNull())
        return peer;
    const QList<QSslCertificate> chain = reply->sslConfiguration().peerCertificateChain();
    if (!chain.isEmpty())
        return chain.first();
    // A host-name mismatch is always about the server's own certificate.
    for (const QSslError &error : errors)
        if (error.error() == QSslError::HostNameMismatch)
            return error.certificate();
    return QSslCertificate();
}

} // namespace

DavTransport::DavTransport(QObject *parent)
    : QObject(parent)
{
}

DavTransport::~DavTransport()
{
    // Before the replies go with the network manager, while this is whole.
    const QList<QNetworkReply *> running = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : running) {
        reply->disconnect(this);
        reply->abort();
    }
}

void DavTransport::setCredentials(const QString &user, const QString &password)
{
    m_authorization = user.isEmpty()
        ? QByteArray()
        : QByteArrayLiteral("Basic ") + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

void DavTransport::send(const QByteArray &verb, const QUrl &url, const Headers &headers, const QByteArray &body,
                        Done done)
{
    const QString refusal = ServerUrl::refusal(url);
    if (!refusal.isEmpty()) {
        QTimer::singleShot(0, this, [done, refusal] {
            DavAnswer answer;
            answer.error = DavError::make(DavError::Refused, refusal);
            done(answer);
        });
        return;
    }
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!m_authorization.isEmpty())
        request.setRawHeader(QByteArrayLiteral("Authorization"), m_authorization);
    for (const auto &[name, value] : headers)
        request.setRawHeader(name, value);
    qCDebug(lcDav) << verb << url.toDisplayString();

    QNetworkReply *reply = m_network.sendCustomRequest(request, verb, body);
    auto outcome = std::make_shared<Outcome>();
    auto *timer = new QTimer(reply); // owned by the reply
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, outcome] {
        outcome->timedOut = true;
        reply->abort();
    });
    timer->start(m_timeoutMs);
    // Errors can be let pass only from within the signal's handler.
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply, url, outcome](const QList<QSslError> &errors) {
        checkCertificate(reply, url, errors, *outcome);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, outcome, url, done] {
        finish(reply, *outcome, url, done);
    });
}

void DavTransport::checkCertificate(QNetworkReply *reply, const QUrl &url, const QList<QSslError> &errors,
                                    Outcome &outcome) const
{
    const QString server = ServerUrl::hostAndPort(url);
    const ServerCertificate certificate =
        ServerCertificate::describe(server, serverCertificate(reply, errors), errors);
    // Written by hand with sqlite3, a fingerprint may be in lower case.
    if (!certificate.sha256.isEmpty()
        && m_trusted.value(server).compare(certificate.sha256, Qt::CaseInsensitive) == 0) {
        qCDebug(lcDav) << "accepted certificate of" << server << certificate.problems;
        reply->ignoreSslErrors(errors);
        return;
    }
    outcome.refused = certificate;
}

void DavTransport::finish(QNetworkReply *reply, const Outcome &outcome, const QUrl &url, const Done &done)
{
    reply->deleteLater();
    DavAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QString host = url.host() + (url.port() > 0 ? QLatin1Char(':') + QString::number(url.port()) : QString());
    if (outcome.refused && reply->error() != QNetworkReply::NoError) {
        answer.error = DavError::untrusted(*outcome.refused);
    } else if (outcome.timedOut) {
        answer.error = DavError::make(DavError::Timeout,
                                      QStringLiteral("The server at %1 did not answer within %2 seconds.")
                                          .arg(host)
                                          .arg(m_timeoutMs / 1000.0));
    } else if (answer.status == 0 || (reply->error() != QNetworkReply::NoError && reply->error() < 100)) {
        // Errors below 100 are those of the connection itself, even when
        // part of an answer came.
        answer.error = DavError::make(DavError::Network, QStringLiteral("Could not talk to the server at %1: %2.")
                                                             .arg(host, reply->errorString()));
    } else {
        answer.body = reply->readAll();
        answer.etag = QString::fromLatin1(reply->rawHeader(QByteArrayLiteral("ETag")));
        answer.location = QString::fromUtf8(reply->rawHeader(QByteArrayLiteral("Location")));
    }
    qCDebug(lcDav) << url.toDisplayString() << answer.status << answer.error.message;
    done(answer);
}

void DavTransport::multistatus(const QByteArray &verb, const QUrl &url, const QByteArray &depth,
                               const QByteArray &body, const QString &what, MultistatusDone done)
{
    const Headers headers = {{QByteArrayLiteral("Content-Type"), xmlType}, {QByteArrayLiteral("Depth"), depth}};
    send(verb, url, headers, body, [done, what](const DavAnswer &answer) {
        DavError error = answer.error;
        Multistatus parsed;
        if (error.ok() && answer.status != 207) {
            error = DavError::fromStatus(answer.status, answer.reason, what);
        } else if (error.ok()) {
            parsed = Multistatus::parse(answer.body);
            if (!parsed.error.isEmpty())
                error = DavError::make(DavError::MalformedXml,
                                       QStringLiteral("The server's answer to %1 could not be read: %2.")
                                           .arg(what, parsed.error),
                                       answer.status);
        }
        done(error, parsed, answer);
    });
}
