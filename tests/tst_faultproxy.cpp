#include "FaultProxy.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {

// An upstream server that holds each request unanswered until told to
// answer, or answers at once.
class HeldServer : public QObject
{
public:
    HeldServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                m_held << socket;
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (m_answerAtOnce)
                        answer(socket);
                });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    int connections() const { return int(m_held.size()); }
    void answerAtOnce() { m_answerAtOnce = true; }
    // Whether the proxy hung up the upstream connection of request N.
    bool closed(int n) const
    {
        return !m_held.value(n) || m_held.value(n)->state() == QAbstractSocket::UnconnectedState;
    }

private:
    static void answer(QTcpSocket *socket)
    {
        socket->readAll();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok");
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_held;
    bool m_answerAtOnce = false;
};

std::unique_ptr<QTcpSocket> sendRequest(const QUrl &proxy)
{
    auto socket = std::make_unique<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, quint16(proxy.port()));
    socket->write("GET /x HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n");
    return socket;
}

} // namespace

// The fault proxy itself holds when its clients do not: a client that hangs
// up while the server behind is still working leaves nothing that writes
// to its socket later.
class TestFaultProxy : public QObject
{
    Q_OBJECT
private slots:
    void clientHangsUpBeforeTheAnswer_data();
    void clientHangsUpBeforeTheAnswer();
};

void TestFaultProxy::clientHangsUpBeforeTheAnswer_data()
{
    QTest::addColumn<FaultProxy::Fault>("fault");
    QTest::addColumn<bool>("proxyGoesFirst"); // the proxy is replaced while the upstream request is open

    QTest::newRow("answer passed on at once") << FaultProxy::Fault::None << false;
    QTest::newRow("answer held back") << FaultProxy::Fault::Delay << false;
    QTest::newRow("proxy replaced with the request open") << FaultProxy::Fault::Delay << true;
}

void TestFaultProxy::clientHangsUpBeforeTheAnswer()
{
    QFETCH(FaultProxy::Fault, fault);
    QFETCH(bool, proxyGoesFirst);

    HeldServer upstream;
    auto proxy = std::make_unique<FaultProxy>(upstream.port());
    proxy->setFault(fault, 100);
    {
        const std::unique_ptr<QTcpSocket> gone = sendRequest(proxy->url());
        QTRY_COMPARE_WITH_TIMEOUT(upstream.connections(), 1, 10000);
        if (proxyGoesFirst) {
            proxy = std::make_unique<FaultProxy>(upstream.port());
            proxy->setFault(fault, 100);
        } else {
            gone->abort();
        }
    }
    // The upstream connection goes with the client's.
    QTRY_VERIFY_WITH_TIMEOUT(upstream.closed(0), 10000);

    // The next client is answered, after the held-back time of the first.
    upstream.answerAtOnce();
    const std::unique_ptr<QTcpSocket> next = sendRequest(proxy->url());
    QByteArray answer;
    QTRY_VERIFY_WITH_TIMEOUT((answer += next->readAll()).endsWith("ok"), 10000);
    QVERIFY(answer.startsWith("HTTP/1.1 200"));
    QCOMPARE(proxy->requests(), proxyGoesFirst ? 1 : 2);
}

QTEST_GUILESS_MAIN(TestFaultProxy)
#include "tst_faultproxy.moc"
