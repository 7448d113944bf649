/*
 * Tests how CalDavClient judges a server's certificate against a local HTTPS server. The
 * certificates, and an optional signing authority, are made by TestCertificate in a temporary
 * folder for each case. An authority can be made trusted for the whole process through
 * TrustedAuthority for one scope. The client runs discovery through awaitResult and either
 * succeeds or returns a DavError of kind Certificate. That error carries the server name,
 * fingerprint, subject, issuer, expiry and the set of problems. Accepted certificates are a map
 * from ServerUrl::hostAndPort text to a SHA-256 fingerprint, so serverNames pins that key format.
 */
#include "AwaitResult.h"
#include "ServerProcess.h"
#include "TestCertificate.h"
#include "sync/CalDavClient.h"
#include "sync/ServerUrl.h"

#include <QSet>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Short, so a handshake that never ends fails the case quickly.
constexpr int testTimeoutMs = 5000;

// These texts are compared word for word with the problems the client reports.
const QString selfSigned = QStringLiteral("The certificate is self-signed, and untrusted");
const QString expired = QStringLiteral("The certificate has expired");
const QString nameMismatch = QStringLiteral("The host name did not match any of the valid hosts for this certificate");
const QString unknownIssuer = QStringLiteral("The issuer certificate of a locally looked up certificate could not be found");
const QString noneVerified = QStringLiteral("No certificates could be verified");
// The issuer expected whenever the authority signed the server certificate.
const QString authorityName = QStringLiteral("Dayloom Test CA");

// An authority among the certificates this process trusts, as if the system
// held it, until the end of the scope.
class TrustedAuthority
{
public:
    // Copies the current default configuration, adds the certificates read from the file, and
    // installs the result. Connections made afterwards in this process trust them. added() is
    // false when the file gave no certificate.
    explicit TrustedAuthority(const QString &certificateFile)
        : m_before(QSslConfiguration::defaultConfiguration())
    {
        QSslConfiguration with = m_before;
        m_added = with.addCaCertificates(certificateFile);
        QSslConfiguration::setDefaultConfiguration(with);
    }
    // Puts the saved configuration back, so later rows do not inherit the trust. Copying is
    // deleted so the restore happens only once.
    ~TrustedAuthority() { QSslConfiguration::setDefaultConfiguration(m_before); }
    TrustedAuthority(const TrustedAuthority &) = delete;
    TrustedAuthority &operator=(const TrustedAuthority &) = delete;
    bool added() const { return m_added; }

private:
    QSslConfiguration m_before;
    bool m_added = false;
};

QUrl serverUrl(const QString &host, quint16 port)
{
    return QUrl(QStringLiteral("https://%1:%2/").arg(host).arg(port));
}

// A fresh client for each call, logged in with the local server's test account. trusted maps
// server names to accepted fingerprints.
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
    // Turns the callback-style discover call into a return value; the lambda hands discover the
    // completion callback.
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
    // The host is lowercased, the default port is filled in from the scheme (443 for https, 80 for
    // http) and the path is dropped.
    QTest::newRow("usual port written out") << "https://Dav.Example.COM/dav/alice/" << "dav.example.com:443";
    QTest::newRow("port given") << "https://localhost:5232/" << "localhost:5232";
    QTest::newRow("plain http") << "http://127.0.0.1/" << "127.0.0.1:80";
    // An IPv6 address keeps its brackets, which keeps it apart from the port.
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
    QTest::addColumn<QString>("commonName");  // of the server's certificate
    QTest::addColumn<bool>("outOfDate");      // its time is over
    QTest::addColumn<QString>("signer");      // "self", or an authority "unknown" or "trusted"
    QTest::addColumn<QString>("host");        // the address the client is given
    QTest::addColumn<QString>("acceptedFor"); // "host:port" or none; PORT stands for the server's
    QTest::addColumn<QStringList>("problems"); // none: the request goes through

    const QString self = QStringLiteral("self");
    const QString none;
    QTest::newRow("self-signed, nothing accepted")
        << "localhost" << false << self << "localhost" << none << QStringList{selfSigned};
    QTest::newRow("self-signed, accepted")
        << "localhost" << false << self << "localhost" << "localhost:PORT" << QStringList();
    QTest::newRow("name mismatch, nothing accepted")
        << "other" << false << self << "127.0.0.1" << none << QStringList{nameMismatch, selfSigned};
    QTest::newRow("name mismatch, accepted")
        << "other" << false << self << "127.0.0.1" << "127.0.0.1:PORT" << QStringList();
    QTest::newRow("expired, nothing accepted")
        << "localhost" << true << self << "localhost" << none << QStringList{selfSigned, expired};
    // Accepted after its problems were shown: that certificate goes through.
    QTest::newRow("expired, accepted")
        << "localhost" << true << self << "localhost" << "localhost:PORT" << QStringList();
    // An untrusted signer yields two problems and no self-signed one.
    QTest::newRow("unknown authority, nothing accepted")
        << "localhost" << false << "unknown" << "localhost" << none << QStringList{unknownIssuer, noneVerified};
    QTest::newRow("unknown authority, accepted")
        << "localhost" << false << "unknown" << "localhost" << "localhost:PORT" << QStringList();
    // Trust from the system configuration needs no acceptance.
    QTest::newRow("trusted authority") << "localhost" << false << "trusted" << "localhost" << none << QStringList();
    QTest::newRow("trusted authority, name mismatch")
        << "other" << false << "trusted" << "127.0.0.1" << none << QStringList{nameMismatch};
    // An acceptance applies only to the exact host and port it is stored under.
    QTest::newRow("accepted for another port")
        << "localhost" << false << self << "localhost" << "localhost:1" << QStringList{selfSigned};
    QTest::newRow("accepted under another name of this computer")
        << "localhost" << false << self << "localhost" << "127.0.0.1:PORT" << QStringList{selfSigned};
}

void TestDavCertificates::acceptedOnlyForItsServer()
{
    QFETCH(QString, commonName);
    QFETCH(bool, outOfDate);
    QFETCH(QString, signer);
    QFETCH(QString, host);
    QFETCH(QString, acceptedFor);
    QFETCH(QStringList, problems);

    QTemporaryDir folder;
    TestCertificate authority;
    // The authority is made for both "unknown" and "trusted", but only "trusted" is added to the
    // configuration below.
    const bool bySelf = signer == QStringLiteral("self");
    if (!bySelf)
        QVERIFY2(authority.make(folder.path(), QStringLiteral("authority"), authorityName),
                 qPrintable(authority.problem()));
    TestCertificate certificate;
    QVERIFY2(certificate.make(folder.path(), QStringLiteral("server"), commonName,
                              outOfDate ? TestCertificate::Validity::Expired : TestCertificate::Validity::Current,
                              bySelf ? nullptr : &authority),
             qPrintable(certificate.problem()));
    // Declared before the server and client, so the trust is still in place while they exist and
    // ends with this function.
    std::optional<TrustedAuthority> trustedAuthority;
    if (signer == QStringLiteral("trusted")) {
        trustedAuthority.emplace(authority.certificateFile());
        QVERIFY(trustedAuthority->added());
    }
    RadicaleServer radicale;
    QVERIFY2(radicale.start({certificate.certificateFile(), certificate.keyFile()}),
             qPrintable(radicale.problem()));
    QCOMPARE(radicale.url().scheme(), QStringLiteral("https"));
    const QUrl server = serverUrl(host, radicale.port());
    QHash<QString, QString> trusted;
    // PORT is replaced by the port the server actually took, and the accepted fingerprint is the
    // server certificate's own.
    if (!acceptedFor.isEmpty())
        trusted.insert(QString(acceptedFor).replace(QStringLiteral("PORT"), QString::number(radicale.port())),
                       certificate.sha256());

    const auto dav = client(server, trusted);
    const std::optional<Discovery> found = discover(*dav);
    QVERIFY(found);
    // With no problems expected, discovery must succeed and find a calendar home.
    if (problems.isEmpty()) {
        QVERIFY2(found->error.ok(), qPrintable(found->error.message));
        QVERIFY(found->calendarHome.isValid());
        return;
    }
    const DavError &error = found->error;
    QCOMPARE(error.kind, DavError::Certificate);
    QCOMPARE(error.certificate.server, ServerUrl::hostAndPort(server));
    // The server's own certificate, also where an authority signed it.
    QCOMPARE(error.certificate.sha256, certificate.sha256());
    QCOMPARE(error.certificate.subject, commonName);
    QCOMPARE(error.certificate.issuer, bySelf ? commonName : authorityName);
    // Whether the expiry lies in the future must be the opposite of outOfDate.
    QCOMPARE(error.certificate.expires > QDateTime::currentDateTimeUtc(), !outOfDate);
    // Compared as sets, so the order in which problems are reported does not matter.
    QCOMPARE(QSet<QString>(error.certificate.problems.cbegin(), error.certificate.problems.cend()),
             QSet<QString>(problems.cbegin(), problems.cend()));
    // The message shown to the user must name every problem, the fingerprint and the server.
    for (const QString &shown : problems + QStringList{certificate.sha256(), error.certificate.server})
        QVERIFY2(error.message.contains(shown), qPrintable(error.message));
}

void TestDavCertificates::changedCertificateRefusedAgain()
{
    QTemporaryDir folder;
    TestCertificate first;
    TestCertificate second;
    QVERIFY2(first.make(folder.path(), QStringLiteral("first"), QStringLiteral("localhost")), qPrintable(first.problem()));
    QVERIFY2(second.make(folder.path(), QStringLiteral("second"), QStringLiteral("localhost")),
             qPrintable(second.problem()));
    // Same name, different keys: only the fingerprint tells them apart.
    QVERIFY(first.sha256() != second.sha256());

    RadicaleServer radicale;
    QVERIFY2(radicale.start({first.certificateFile(), first.keyFile()}), qPrintable(radicale.problem()));
    const QUrl server = serverUrl(QStringLiteral("localhost"), radicale.port());
    const QString key = ServerUrl::hostAndPort(server);
    // Only the first certificate is accepted.
    const auto dav = client(server, {{key, first.sha256()}});
    std::optional<Discovery> found = discover(*dav);
    QVERIFY(found);
    QVERIFY2(found->error.ok(), qPrintable(found->error.message));

    // The same address now shows another certificate: the same client,
    // which has talked to it before, refuses it and names the new one.
    radicale.stop();
    // Restarted on the same port, so the server name, and with it the acceptance key, stays the
    // same.
    QVERIFY2(radicale.start({second.certificateFile(), second.keyFile()}, server.port()),
             qPrintable(radicale.problem()));
    found = discover(*dav);
    QVERIFY(found);
    QCOMPARE(found->error.kind, DavError::Certificate);
    QCOMPARE(found->error.certificate.sha256, second.sha256());
    // The refusal names the new fingerprint and does not mention the old one.
    QVERIFY(!found->error.message.contains(first.sha256()));

    // Accepted again, as written by hand in lower case.
    dav->setTrustedCertificates({{key, second.sha256().toLower()}});
    // The test expects the lower-case fingerprint to match the one the client computed.
    found = discover(*dav);
    QVERIFY(found);
    QVERIFY2(found->error.ok(), qPrintable(found->error.message));
}

QTEST_GUILESS_MAIN(TestDavCertificates)
#include "tst_davcertificates.moc"
