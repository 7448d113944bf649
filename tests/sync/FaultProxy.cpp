/*
 * Relays HTTP requests from a loopback listening socket to the upstream port and can refuse, cut,
 * delay or alter each exchange according to the fault set last. accept wires every new client
 * socket to readRequest, which buffers bytes until the head and its Content-Length body are
 * complete. It then counts the request and either aborts, answers at once with a made-up status,
 * or forwards it. forward opens an upstream socket owned by the client and collects the answer
 * until upstream closes. changed then rewrites that answer for the fault, and answer sends it,
 * later for Delay.
 */
#include "FaultProxy.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>

namespace {

// Returned by headerEnd while the blank line that ends the head has not arrived yet.
constexpr qsizetype noEnd = -1;

qsizetype headerEnd(const QByteArray &message)
{
    const qsizetype at = message.indexOf("\r\n\r\n");
    // The offset just past the blank line, which is where the body starts: for "GET /
    // HTTP/1.1\r\n\r\n" the blank line is at 14, so this gives 18, the whole size.
    return at < 0 ? noEnd : at + 4;
}

// The trimmed value of the first line whose name matches NAME case-insensitively; lines split on
// '\n' keep their '\r', which trimming drops.
QByteArray header(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            return line.mid(colon + 1).trimmed();
    }
    // Empty when absent, so a missing Content-Length reads as 0 and no body is waited for.
    return {};
}

// HEAD's header lines without NAME.
QByteArray without(const QByteArray &head, const QByteArray &name)
{
    QByteArray kept;
    // Lines are rebuilt with CRLF and blank lines dropped, so callers strip the first line
    // beforehand and add the closing blank line themselves.
    for (const QByteArray &line : head.split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        const qsizetype colon = trimmed.indexOf(':');
        if (colon > 0 && trimmed.left(colon).toLower() == name.toLower())
            continue;
        kept += trimmed + "\r\n";
    }
    return kept;
}

// The extra headers must end in their own CRLF; for 403 the body is "Forbidden\n" and
// Content-Length is 10.
QByteArray statusAnswer(int status, const QByteArray &reason, const QByteArray &extra = {})
{
    const QByteArray body = reason + '\n';
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n" + extra
        + "Content-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

// Keeps only the first response member and a 507 member for the list's href, both placed right
// after a sync-token whose value becomes m_pageToken.
QByteArray FaultProxy::firstPage(const QByteArray &body, const QByteArray &list) const
{
    // Radicale writes its answers in the default namespace, without prefixes.
    QString text = QString::fromUtf8(body);
    const QRegularExpression member(QStringLiteral("<response>.*?</response>"),
                                    QRegularExpression::DotMatchesEverythingOption);
    // Taken before the removal below, which drops every member, the first included.
    const QRegularExpressionMatch first = member.match(text);
    text.remove(member);
    const QString cut = QStringLiteral("<response><href>%1</href><status>HTTP/1.1 507 Insufficient Storage</status>"
                                       "</response>")
                            .arg(QString::fromUtf8(list));
    // The result reads token, first member, then the 507 cut, in that order.
    text.replace(QRegularExpression(QStringLiteral("<sync-token>[^<]*</sync-token>")),
                 QStringLiteral("<sync-token>%1</sync-token>").arg(m_pageToken) + first.captured(0) + cut);
    return text.toUtf8();
}

FaultProxy::FaultProxy(quint16 upstreamPort, QObject *parent)
    : QObject(parent)
    , m_upstreamPort(upstreamPort)
{
    // Port 0 lets the system choose; url() reports the chosen port.
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, &FaultProxy::accept);
}

QUrl FaultProxy::url() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(m_server.serverPort()));
}

void FaultProxy::setFault(Fault fault, int amount, const QString &pageToken)
{
    m_fault = fault;
    m_amount = amount;
    m_pageToken = pageToken;
    // Resetting the count makes CutAfter and requests() count from this fault on.
    m_requests = 0;
}

void FaultProxy::accept()
{
    // One newConnection signal can stand for several pending connections, so all are taken.
    while (QTcpSocket *client = m_server.nextPendingConnection()) {
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::readyRead, this, [this, client] { readRequest(client); });
    }
}

void FaultProxy::readRequest(QTcpSocket *client)
{
    // Gathers the whole request in the socket's own property.
    QByteArray request = client->property("request").toByteArray() + client->readAll();
    client->setProperty("request", QVariant(request));
    const qsizetype end = headerEnd(request);
    // Waits for the head plus the announced body: with the head ending at 120 and Content-Length
    // 300, 420 bytes are needed.
    if (end == noEnd || request.size() < end + header(request.left(end), "Content-Length").toLongLong())
        return;
    client->setProperty("request", QByteArray());
    // Only complete requests are counted.
    ++m_requests;

    const QByteArray method = request.left(request.indexOf(' '));
    switch (m_fault) {
    case Fault::CutAfter:
        // With amount 2, requests 1 and 2 are forwarded and each later one is dropped without an
        // answer.
        if (m_requests > m_amount) {
            client->abort();
            return;
        }
        break;
    case Fault::Answer401:
        // Status faults answer every request without reaching upstream.
        return answer(client, statusAnswer(401, "Unauthorized", "WWW-Authenticate: Basic realm=\"test\"\r\n"));
    case Fault::Answer403:
        return answer(client, statusAnswer(403, "Forbidden"));
    case Fault::Answer500:
        return answer(client, statusAnswer(500, "Internal Server Error"));
    case Fault::SyncReport403:
    case Fault::SyncReport501:
        // Only sync-collection REPORTs are refused; every other request is forwarded.
        if (method == "REPORT" && request.contains("sync-collection"))
            return answer(client, m_fault == Fault::SyncReport403 ? statusAnswer(403, "Forbidden")
                                                                  : statusAnswer(501, "Not Implemented"));
        break;
    default:
        break;
    }
    forward(client, request);
}

void FaultProxy::forward(QTcpSocket *client, const QByteArray &request)
{
    const qsizetype end = headerEnd(request);
    const QByteArray head = request.left(end);
    const QByteArray requestLine = head.left(head.indexOf("\r\n") + 2);
    // Uncompressed answers, so that faults can be written into them.
    const QByteArray fields = without(without(without(head.mid(requestLine.size()), "Connection"), "Keep-Alive"),
                                      "Accept-Encoding");
    // The body goes on unchanged, so its Content-Length still holds.
    const QByteArray rewritten = requestLine + fields
        + "Connection: close\r\n\r\n" + request.mid(end);

    // The upstream socket goes with the client's connection. Its handlers
    // run in the client's context: when the client socket is deleted, its
    // connections go before its children do, so the upstream socket, which
    // reports "disconnected" as it is deleted, never answers a client that
    // is being deleted or is gone.
    auto *upstream = new QTcpSocket(client);
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream] {
        upstream->setProperty("response", QByteArray(upstream->property("response").toByteArray() + upstream->readAll()));
    });
    // The full answer is what was gathered plus any unread rest; it goes through changed before
    // being sent.
    connect(upstream, &QTcpSocket::disconnected, client, [this, client, upstream, request] {
        const QByteArray response = upstream->property("response").toByteArray() + upstream->readAll();
        answer(client, changed(request, response));
    });
    connect(upstream, &QTcpSocket::errorOccurred, client, [client, upstream](QAbstractSocket::SocketError error) {
        // A normal close is handled by the disconnected handler; any other error before any byte
        // came aborts the client, so it does not wait.
        if (error != QAbstractSocket::RemoteHostClosedError && upstream->property("response").isNull())
            client->abort();
    });
    upstream->connectToHost(QHostAddress::LocalHost, m_upstreamPort);
    // QTcpSocket buffers data written while it connects and sends it once connected.
    upstream->write(rewritten);
}

QByteArray FaultProxy::changed(const QByteArray &request, QByteArray response) const
{
    const qsizetype end = headerEnd(response);
    // An answer without a complete head, such as none at all, passes through unchanged.
    if (end == noEnd)
        return response;
    QByteArray head = response.left(end);
    QByteArray body = response.mid(end);
    const QByteArray statusLine = head.left(head.indexOf("\r\n") + 2);
    // Connection is dropped here and "Connection: close" is put back at the end.
    QByteArray fields = without(head.mid(statusLine.size()), "Connection");
    const bool isXml = header(head, "Content-Type").contains("xml");
    switch (m_fault) {
    case Fault::StripSyncToken:
        // Both the empty and the filled form go, with or without a namespace prefix, e.g.
        // <sync-token/> and <d:sync-token>x</d:sync-token>.
        body = QString::fromUtf8(body)
                   .remove(QRegularExpression(QStringLiteral("<([A-Za-z0-9]+:)?sync-token\\s*/>")))
                   .remove(QRegularExpression(
                       QStringLiteral("<([A-Za-z0-9]+:)?sync-token>[^<]*</([A-Za-z0-9]+:)?sync-token>")))
                   .toUtf8();
        break;
    case Fault::StripEtag:
        fields = without(fields, "ETag");
        break;
    case Fault::MalformedXml:
        if (isXml && body.size() > 1)
            body = body.left(body.size() / 2) + "<<&";
        break;
    case Fault::MalformedIcal:
        body.replace("END:VTODO", "");
        break;
    case Fault::SyncInPages:
        // Only a sync from scratch, sent with the empty d:-prefixed token; the list path is the
        // second word of the request line.
        if (request.contains("sync-collection") && request.contains("<d:sync-token></d:sync-token>"))
            body = firstPage(body, request.split(' ').value(1));
        break;
    default:
        break;
    }
    // Recomputed after the edits, so the client reads exactly the altered body.
    fields = without(fields, "Content-Length") + "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return statusLine + fields + "Connection: close\r\n\r\n" + body;
}

void FaultProxy::answer(QTcpSocket *client, QByteArray response)
{
    // A client that hung up (its socket waits for deletion) gets nothing.
    const auto send = [client, response] {
        if (client->state() != QAbstractSocket::ConnectedState)
            return;
        client->write(response);
        // disconnectFromHost lets pending data be written before the socket closes.
        client->disconnectFromHost();
    };
    // With the client socket as the timer's context, a delayed send is dropped if that socket is
    // deleted first.
    if (m_fault == Fault::Delay)
        QTimer::singleShot(m_amount, client, send);
    else
        send();
}
