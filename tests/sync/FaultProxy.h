#pragma once

#include <QByteArray>
#include <QObject>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP proxy on 127.0.0.1 in front of a test server, in the test's
// own event loop, that can misbehave on purpose. One request per
// connection: it answers with "Connection: close".
class FaultProxy : public QObject
{
    Q_OBJECT
public:
    enum class Fault {
        None,
        SyncReport403,  // sync-collection refused with a bare 403
        SyncReport501,  // sync-collection not implemented
        StripSyncToken, // every sync-token element taken out of answers
        StripEtag,      // no ETag header in answers
        Delay,          // each answer held back for `amount` ms
        CutAfter,       // requests after the first `amount` get no answer
        Answer401,
        Answer403,
        Answer500,
        MalformedXml,   // XML answers cut in the middle
        MalformedIcal,  // every VTODO in an answer left without its end
        // A sync-collection from scratch answered with its first member
        // only, cut short (507) with the token given to setFault: the
        // client goes on from there.
        SyncInPages,
    };
    Q_ENUM(Fault)

    explicit FaultProxy(quint16 upstreamPort, QObject *parent = nullptr);

    QUrl url() const;
    void setFault(Fault fault, int amount = 0, const QString &pageToken = {});
    int requests() const { return m_requests; }

private:
    void accept();
    void readRequest(QTcpSocket *client);
    void forward(QTcpSocket *client, const QByteArray &request);
    void answer(QTcpSocket *client, QByteArray response);
    QByteArray changed(const QByteArray &request, QByteArray response) const;
    QByteArray firstPage(const QByteArray &body, const QByteArray &list) const;

    QTcpServer m_server;
    quint16 m_upstreamPort;
    Fault m_fault = Fault::None;
    int m_amount = 0;
    QString m_pageToken;
    int m_requests = 0;
};
