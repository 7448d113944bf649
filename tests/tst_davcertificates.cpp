#include "AwaitResult.h"
#include "SelfSignedCertificate.h"
#include "ServerProcess.h"
#include "sync/CalDavClient.h"
#include "sync/ServerUrl.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

constexpr int testTimeoutMs = 5000;

const QString selfSigned = QStringLiteral("The certificate is self-signed, and untrusted");
const QString expired = QStringLiteral("The certificate has expired");
const QString nameMismatch = QStringLiteral("The host name did not match any of the valid hosts for this certificate");

QUrl serverUrl(const QString &host, quint16 port)
{
    return QUrl(QStringLiteral("https://%1:%2/").arg(host).arg(port));
}

std::unique_ptr<CalDavClient> client(const QUrl &server, const QHash<QString, QString> &trusted)
{
    auto made = std::make_unique<CalDavClient>();
    made->setAccount(server, RadicaleServer::user, RadicaleServer::password);
    made->setTimeoutMs(testTimeoutMs);
    made->setTrustedCertificates(trusted);
    return made;
}

std::optional<Discovery> discover(CalDavClient &client)
{
    return awaitResult<Discovery>([&](auto done) { client.discover(done); });
}

} // namespace

// HTTPS against Radicale with certificates made by openssl for the test:
// a certificate that fails the system's checks is refused with what is
// wrong and its fingerprint, unless it is the one accepted for that server.
class TestDavCertificates : public QObject
{
    Q_OBJECT
private slots:
    void serverNames_data();
    void serverNames();
    void acceptedOnlyForItsServer_data();
    void acceptedOnlyForItsServer();
    void changedCertificateRefusedAgain();
};

void TestDavCertificates::serverNames_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("usual port written out") << "https://Dav.Example.COM/dav/alice/" << "dav.example.com:443";
    QTest::newRow("port given") << "https://localhost:5232/" << "localhost:5232";
    QTest::newRow("plain http") << "http://127.0.0.1/" << "127.0.0.1:80";
    QTest::newRow("IPv6 in brackets") << "https://[::1]:8443/" << "[::1]:8443";
}

// The names acceptances are stored under: a change would lose them.
void TestDavCertificates::serverNames()
{
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(ServerUrl::hostAndPort(QUrl(url)), name);
}

void TestDavCertificates::acceptedOnlyForItsServer_data()
{
    QTest::addColumn<QString>("commonName"); // of the server's certificate
    QTest::addColumn<bool>("outOfDate");    // its time is over
    QTest::addColumn<QString>("host");       // the address the client is given
    QTest::addColumn<QString>("acceptedFor"); // "host:port" or none; PORT stands for the server's
    QTest::addColumn<QString>("problem");    // empty: the request goes through

    QTest::newRow("self-signed, nothing accepted") << "localhost" << false << "localhost" << QString() << selfSigned;
    QTest::newRow("self-signed, accepted") << "localhost" << false << "localhost" << "localhost:PORT" << QString();
    QTest::newRow("name mismatch, nothing accepted") << "other" << false << "127.0.0.1" << QString() << nameMismatch;
    QTest::newRow("name mismatch, accepted") << "other" << false << "127.0.0.1" << "127.0.0.1:PORT" << QString();
    QTest::newRow("expired, nothing accepted") << "localhost" << true << "localhost" << QString() << expired;
    // Accepted after its problems were shown: the same certificate, and no other, goes through.
    QTest::newRow("expired, accepted") << "localhost" << true << "localhost" << "localhost:PORT" << QString();
    QTest::newRow("accepted for another port") << "localhost" << false << "localhost" << "localhost:1" << selfSigned;
    QTest::newRow("accepted under another name of this computer")
        << "localhost" << false << "localhost" << "127.0.0.1:PORT" << selfSigned;
}

void TestDavCertificates::acceptedOnlyForItsServer()
{
    QFETCH(QString, commonName);
    QFETCH(bool, outOfDate);
    QFETCH(QString, host);
    QFETCH(QString, acceptedFor);
    QFETCH(QString, problem);

    QTemporaryDir folder;
    SelfSignedCertificate certificate;
    QVERIFY2(certificate.make(folder.path(), QStringLiteral("server"), commonName,
                              outOfDate ? SelfSignedCertificate::Validity::Expired
                                        : SelfSignedCertificate::Validity::Current),
             qPrintable(certificate.problem()));
    RadicaleServer radicale;
    QVERIFY2(radicale.start({certificate.certificateFile(), certificate.keyFile()}),
             qPrintable(radicale.problem()));
    QCOMPARE(radicale.url().scheme(), QStringLiteral("https"));
    const QUrl server = serverUrl(host, radicale.port());
    QHash<QString, QString> trusted;
    if (!acceptedFor.isEmpty())
        trusted.insert(QString(acceptedFor).replace(QStringLiteral("PORT"), QString::number(radicale.port())),
                       certificate.sha256());

    const auto dav = client(server, trusted);
    const std::optional<Discovery> found = discover(*dav);
    QVERIFY(found);
    if (problem.isEmpty()) {
        QVERIFY2(found->error.ok(), qPrintable(found->error.message));
        QVERIFY(found->calendarHome.isValid());
        return;
    }
    const DavError &error = found->error;
    QCOMPARE(error.kind, DavError::Certificate);
    QCOMPARE(error.certificate.server, ServerUrl::hostAndPort(server));
    QCOMPARE(error.certificate.sha256, certificate.sha256());
    QCOMPARE(error.certificate.subject, commonName);
    QCOMPARE(error.certificate.issuer, commonName);
    QCOMPARE(error.certificate.expires > QDateTime::currentDateTimeUtc(), !outOfDate);
    QVERIFY2(error.certificate.problems.contains(problem), qPrintable(error.certificate.problems.join(u'|')));
    // Connected by the name it was made for, in its time, only its signer is at fault.
    if (host == commonName && !outOfDate)
        QCOMPARE(error.certificate.problems, QStringList{selfSigned});
    QVERIFY2(error.message.contains(problem) && error.message.contains(certificate.sha256())
                 && error.message.contains(error.certificate.server),
             qPrintable(error.message));
}

void TestDavCertificates::changedCertificateRefusedAgain()
{
    QTemporaryDir folder;
    SelfSignedCertificate first;
    SelfSignedCertificate second;
    QVERIFY2(first.make(folder.path(), QStringLiteral("first"), QStringLiteral("localhost")), qPrintable(first.problem()));
    QVERIFY2(second.make(folder.path(), QStringLiteral("second"), QStringLiteral("localhost")),
             qPrintable(second.problem()));
    QVERIFY(first.sha256() != second.sha256());

    RadicaleServer radicale;
    QVERIFY2(radicale.start({first.certificateFile(), first.keyFile()}), qPrintable(radicale.problem()));
    const QUrl server = serverUrl(QStringLiteral("localhost"), radicale.port());
    const QString key = ServerUrl::hostAndPort(server);
    const auto dav = client(server, {{key, first.sha256()}});
    std::optional<Discovery> found = discover(*dav);
    QVERIFY(found);
    QVERIFY2(found->error.ok(), qPrintable(found->error.message));

    // The same address now shows another certificate: the same client,
    // which has talked to it before, refuses it and names the new one.
    radicale.stop();
    QVERIFY2(radicale.start({second.certificateFile(), second.keyFile()}, server.port()),
             qPrintable(radicale.problem()));
    found = discover(*dav);
    QVERIFY(found);
    QCOMPARE(found->error.kind, DavError::Certificate);
    QCOMPARE(found->error.certificate.sha256, second.sha256());
    QVERIFY(!found->error.message.contains(first.sha256()));

    dav->setTrustedCertificates({{key, second.sha256()}});
    found = discover(*dav);
    QVERIFY(found);
    QVERIFY2(found->error.ok(), qPrintable(found->error.message));
}

QTEST_GUILESS_MAIN(TestDavCertificates)
#include "tst_davcertificates.moc"
