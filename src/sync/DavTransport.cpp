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
#include <algorithm>
#include <memory>
#include <optional>

Q_LOGGING_CATEGORY(lcDav, "dayloom.sync.dav", QtWarningMsg)

const QByteArray DavTransport::xmlType = QByteArrayLiteral("application/xml; charset=utf-8");

// What happened to one request besides its answer, and the answer's body
// as far as it came.
struct DavTransport::Outcome
{
    bool timedOut = false;
    bool tooLarge = false;
    std::optional<ServerCertificate> refused; // the certificate that stopped the request
    QByteArray body;

    // Takes what REPLY holds so far; false, and the request ended, when the
    // answer grows past the most that is read.
    bool take(QNetworkReply *reply)
    {
        const QByteArray chunk = reply->readAll();
        if (body.size() + chunk.size() > maxAnswerBytes) {
            tooLarge = true;
            body.clear();
            if (reply->isRunning())
                reply->abort();
            return false;
        }
        body += chunk;
        return true;
    }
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

// A header value that would end its line or start another.
bool holdsControls(const QByteArray &value)
{
    return std::any_of(value.cbegin(), value.cend(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t') || byte == 0x7f;
    });
}

// What the network keeps of an answer until it is read here: past it the
// network thread stops reading the socket, so memory follows the cap.
constexpr qint64 readAhead = 1024 * 1024;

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

void DavTransport::setAccount(const QUrl &server, const QString &user, const QString &password)
{
    m_origin = DavOrigin(server);
    m_authorization = user.isEmpty()
        ? QByteArray()
        : QByteArrayLiteral("Basic ") + (user + QLatin1Char(':') + password).toUtf8().toBase64();
}

void DavTransport::refuseLater(const DavError &error, const Done &done)
{
    QTimer::singleShot(0, this, [done, error] {
        DavAnswer answer;
        answer.error = error;
        done(answer);
    });
}

void DavTransport::send(DavRequest request, const QByteArray &verb, const QUrl &url, const Headers &headers,
                        const QByteArray &body, Done done)
{
    const QString refusal = ServerUrl::refusal(url);
    if (!refusal.isEmpty())
        return refuseLater(DavError::make(DavError::Refused, refusal), done);
    // The last line: whatever a caller resolved, nothing leaves for another server.
    if (m_origin.isNull())
        return refuseLater(DavError::make(DavError::Refused, QStringLiteral("Dayloom sent nothing when %1: no "
                                                                             "account is set.")
                                                                  .arg(DavError::doing(request))),
                           done);
    if (!m_origin.contains(url))
        return refuseLater(DavError::notSent(request, url.toDisplayString(), m_origin.text()), done);
    for (const auto &[name, value] : headers) {
        if (holdsControls(value))
            return refuseLater(DavError::make(DavError::Refused,
                                              QStringLiteral("Dayloom sent nothing when %1: its %2 header would hold "
                                                             "control characters.")
                                                  .arg(DavError::doing(request), QString::fromLatin1(name))),
                               done);
    }
    QNetworkRequest networkRequest(url.adjusted(QUrl::RemoveUserInfo));
    networkRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    networkRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!m_authorization.isEmpty())
        networkRequest.setRawHeader(QByteArrayLiteral("Authorization"), m_authorization);
    for (const auto &[name, value] : headers)
        networkRequest.setRawHeader(name, value);
    qCDebug(lcDav) << verb << url.toDisplayString();

    QNetworkReply *reply = m_network.sendCustomRequest(networkRequest, verb, body);
    // Qt connects its throttle once the request has started, which is
    // later from the event loop: set before, the size would not reach it.
    QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(readAhead); }, Qt::QueuedConnection);
    auto outcome = std::make_shared<Outcome>();
    auto *timer = new QTimer(reply); // owned by the reply
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, reply, [reply, outcome] {
        outcome->timedOut = true;
        reply->abort();
    });
    timer->start(m_timeoutMs);
    // A length over the cap ends the request before its body comes.
    connect(reply, &QNetworkReply::metaDataChanged, this, [reply, outcome] {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > maxAnswerBytes) {
            outcome->tooLarge = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::readyRead, this, [reply, outcome] { outcome->take(reply); });
    // Errors can be let pass only from within the signal's handler.
    connect(reply, &QNetworkReply::sslErrors, this, [this, reply, url, outcome](const QList<QSslError> &errors) {
        checkCertificate(reply, url, errors, *outcome);
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, outcome, request, url, done] {
        finish(reply, *outcome, request, url, done);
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

void DavTransport::finish(QNetworkReply *reply, Outcome &outcome, DavRequest request, const QUrl &url,
                          const Done &done)
{
    reply->deleteLater();
    DavAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QString host = url.host() + (url.port() > 0 ? QLatin1Char(':') + QString::number(url.port()) : QString());
    const bool whole = !outcome.tooLarge && outcome.take(reply);
    if (outcome.refused && reply->error() != QNetworkReply::NoError) {
        answer.error = DavError::untrusted(*outcome.refused);
    } else if (outcome.timedOut) {
        answer.error = DavError::timeout(request, host, m_timeoutMs / 1000.0);
    } else if (!whole) {
        answer.error = DavError::tooLarge(request, maxAnswerBytes);
    } else if (answer.status == 0 || (reply->error() != QNetworkReply::NoError && reply->error() < 100)) {
        // Errors below 100 are those of the connection itself, even when
        // part of an answer came.
        answer.error = DavError::network(request, host, reply->errorString());
    } else {
        answer.body = std::move(outcome.body);
        answer.etag = QString::fromLatin1(reply->rawHeader(QByteArrayLiteral("ETag")));
        answer.location = QString::fromUtf8(reply->rawHeader(QByteArrayLiteral("Location")));
    }
    qCDebug(lcDav) << url.toDisplayString() << answer.status << answer.error.message;
    done(answer);
}

void DavTransport::multistatus(DavRequest request, const QByteArray &verb, const QUrl &url, const QByteArray &depth,
                               const QByteArray &body, MultistatusDone done)
{
    const Headers headers = {{QByteArrayLiteral("Content-Type"), xmlType}, {QByteArrayLiteral("Depth"), depth}};
    send(request, verb, url, headers, body, [done, request](const DavAnswer &answer) {
        DavError error = answer.error;
        Multistatus parsed;
        if (error.ok() && answer.status != 207) {
            error = DavError::fromStatus(answer.status, answer.reason, request);
        } else if (error.ok()) {
            parsed = Multistatus::parse(answer.body);
            if (!parsed.error.isEmpty())
                error = DavError::malformed(request, parsed.error, answer.status);
        }
        done(error, parsed, answer);
    });
}
