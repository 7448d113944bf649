/*
 * Tests the CalDAV client against real Radicale and Xandikos servers, and against a FaultProxy
 * placed in front of Radicale for the failure cases. Each asynchronous client call is wrapped by a
 * helper that blocks in awaitResult, so test bodies read as plain sequences. When no answer
 * arrives, the helper returns a default or failing result instead. Data-driven tests run once per
 * server through addServerRows, and account() picks that server's URL and credentials. Both
 * servers start in initTestCase and stop in cleanupTestCase, and hrefs are compared by
 * DavHref::key rather than as raw strings.
 */
#include "AwaitResult.h"
#include "FaultProxy.h"
#include "SecondDevice.h"
#include "ServerProcess.h"
#include "sync/CalDavClient.h"
#include "sync/DavHref.h"
#include "sync/Multistatus.h"
#include "sync/ServerUrl.h"

#include <QSet>
#include <QTest>
#include <memory>

namespace {

// Client time-out set by client(). The Delay fault row waits 3 * 2000 / 2 = 3000 ms, so the proxy
// answers only after the client has given up.
constexpr int testTimeoutMs = 2000;

// Builds a minimal calendar holding one VTODO, with CRLF line ends as iCalendar requires. The
// fixed DTSTAMP makes the text depend only on uid and summary.
QString todo(const QString &uid, const QString &summary)
{
    // The two-argument arg() fills %1 and %2 in one pass, so a summary that itself contains "%1"
    // is not substituted again.
    return QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dayloom tests//EN\r\nBEGIN:VTODO\r\n"
                          "UID:%1\r\nDTSTAMP:20240307T083000Z\r\nSUMMARY:%2\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
        .arg(uid, summary);
}

// Normalised keys as a set, so comparisons ignore the order the server lists members in and
// collapse duplicates.
QSet<QString> keys(const QStringList &hrefs)
{
    QSet<QString> set;
    for (const QString &href : hrefs)
        set.insert(DavHref::key(href));
    return set;
}

// Same as the overload above but over ObjectVersion, ignoring the etags entirely.
QSet<QString> keys(const QList<ObjectVersion> &versions)
{
    QStringList hrefs;
    for (const ObjectVersion &version : versions)
        hrefs << version.href;
    return keys(hrefs);
}

// Test helpers over the client that fail with the server's message.
Discovery discover(CalDavClient &client)
{
    // If awaitResult yields no value, a default-constructed Discovery is returned and the test
    // then fails on its fields.
    return awaitResult<Discovery>([&](auto done) { client.discover(done); }).value_or(Discovery{});
}

Changes changes(CalDavClient &client, const QString &list, const QString &token, const KnownVersions &known = {})
{
    // With no answer, a Network error is returned, so a missing callback cannot pass as an empty
    // but successful change list.
    Changes none;
    none.error = DavError::make(DavError::Network, QStringLiteral("no answer"));
    return awaitResult<Changes>([&](auto done) { client.changesSince(list, token, known, done); }).value_or(none);
}

Stored putNew(CalDavClient &client, const QString &href, const QString &text)
{
    // Conditional create at href; a default Stored stands for no answer.
    return awaitResult<Stored>([&](auto done) { client.putNew(href, text, done); }).value_or(Stored{});
}

Stored putChange(CalDavClient &client, const QString &href, const QString &etag, const QString &text)
{
    // Conditional overwrite, sent with the etag the caller last saw.
    return awaitResult<Stored>([&](auto done) { client.putChange(href, etag, text, done); }).value_or(Stored{});
}

FetchedObjects fetch(CalDavClient &client, const QString &list, const QStringList &hrefs)
{
    // Reads the named objects of the list; hrefs the server lacks come back in missing, not as an
    // error.
    return awaitResult<FetchedObjects>([&](auto done) { client.fetch(list, hrefs, done); }).value_or(FetchedObjects{});
}

DavError remove(CalDavClient &client, const QString &href, const QString &etag)
{
    // As in changes(), a missing answer becomes a Network error rather than a default DavError.
    return awaitResult<DavError>([&](auto done) { client.remove(href, etag, done); })
        .value_or(DavError::make(DavError::Network, QStringLiteral("no answer")));
}

} // namespace

// QtTest runs the private slots in declaration order, with initTestCase first and cleanupTestCase
// last. Each foo_data slot supplies the rows that foo runs once each.
class TestCalDav : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void addressesOutsideThisComputerNeedHttps_data();
    void addressesOutsideThisComputerNeedHttps();
    void multistatusReadByNamespace_data();
    void multistatusReadByNamespace();

    void discoverFindsTaskLists_data();
    void discoverFindsTaskLists();
    void writesAreConditional_data();
    void writesAreConditional();
    void changesOfSecondDeviceSeenExactly_data();
    void changesOfSecondDeviceSeenExactly();
    void invalidTokenMeansFullResync_data();
    void invalidTokenMeansFullResync();

    void etagListingWithoutSyncToken_data();
    void etagListingWithoutSyncToken();
    void listCutShortFollowedToItsEnd();
    void putWithoutEtagAsksForIt();
    void faultsReportedNothingLost_data();
    void faultsReportedNothingLost();
    void wrongPasswordRefused();
    void clientGoneMidRequest();

private:
    // Where and as whom a client connects. Xandikos is given an empty user and password.
    struct Account
    {
        QUrl server;
        QString user;
        QString password;
    };
    // Maps a row's server name to its account; any name other than "radicale" yields the Xandikos
    // account.
    Account account(const QString &server) const;
    // Adds the "server" column with one row per server, for the shared _data slots.
    void addServerRows();
    // A fresh client owned by the caller, set up with the account and the short test time-out.
    std::unique_ptr<CalDavClient> client(const Account &account) const;
    // A new task list of the account's, by discovery.
    QString newList(CalDavClient &client, const QString &name);

    // Started once for the whole test case; the FaultProxy tests connect to its port.
    RadicaleServer m_radicale;
    XandikosServer m_xandikos;
};

void TestCalDav::initTestCase()
{
    // A failure here aborts the whole test case, reporting why the server did not start.
    QVERIFY2(m_radicale.start(), qPrintable(m_radicale.problem()));
    QVERIFY2(m_xandikos.start(), qPrintable(m_xandikos.problem()));
}

void TestCalDav::cleanupTestCase()
{
    m_radicale.stop();
    m_xandikos.stop();
}

TestCalDav::Account TestCalDav::account(const QString &server) const
{
    // Radicale needs its fixed test credentials; every other name falls through to Xandikos.
    if (server == QStringLiteral("radicale"))
        return {m_radicale.url(), RadicaleServer::user, RadicaleServer::password};
    return {m_xandikos.url(), {}, {}};
}

void TestCalDav::addServerRows()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("radicale") << QStringLiteral("radicale");
    QTest::newRow("xandikos") << QStringLiteral("xandikos");
}

std::unique_ptr<CalDavClient> TestCalDav::client(const Account &account) const
{
    auto made = std::make_unique<CalDavClient>();
    made->setAccount(account.server, account.user, account.password);
    // Without this the client would use its own default time-out, and the Delay row would not hit
    // Timeout.
    made->setTimeoutMs(testTimeoutMs);
    return made;
}

QString TestCalDav::newList(CalDavClient &client, const QString &name)
{
    // Discovery comes first because the list is made under the calendar home it reports.
    const Discovery found = discover(client);
    if (!found.error.ok())
        return {};
    const auto made = awaitResult<CreatedList>([&](auto done) { client.makeList(found.calendarHome, name, done); });
    // Empty on no answer or a server error, so callers check isEmpty before going on.
    return made && made->error.ok() ? made->list.href : QString();
}

void TestCalDav::addressesOutsideThisComputerNeedHttps_data()
{
    // Plain http is accepted only for this computer: 127.x, localhost in any letter case, or ::1.
    // https is accepted for any host. A name that merely begins like a loopback address is still a
    // remote host, and a URL with no host is refused.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("https elsewhere") << "https://dav.example.com/" << true;
    QTest::newRow("http elsewhere") << "http://dav.example.com/" << false;
    QTest::newRow("http private network") << "http://192.168.1.10:5232/" << false;
    QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:5232/" << true;
    QTest::newRow("http 127.x") << "http://127.3.4.5/" << true;
    QTest::newRow("http localhost") << "http://LocalHost:5232/dav/" << true;
    QTest::newRow("http ::1") << "http://[::1]:5232/" << true;
    QTest::newRow("loopback-looking name") << "http://127.0.0.1.example.com/" << false;
    QTest::newRow("other scheme") << "ftp://127.0.0.1/" << false;
    QTest::newRow("no host") << "https:///dav" << false;
}

void TestCalDav::addressesOutsideThisComputerNeedHttps()
{
    QFETCH(QString, url);
    QFETCH(bool, accepted);
    // refusal() returns an empty string for an acceptable URL and a reason otherwise.
    QCOMPARE(ServerUrl::refusal(QUrl(url)).isEmpty(), accepted);
    if (accepted)
        return;
    // The client refuses before anything is sent.
    CalDavClient refused;
    // Credentials are given so that the refusal comes from the URL alone.
    refused.setAccount(QUrl(url), QStringLiteral("alice"), QStringLiteral("secret"));
    const Discovery found = discover(refused);
    QCOMPARE(found.error.kind, DavError::Refused);
    QVERIFY(!found.error.message.isEmpty());
}

void TestCalDav::multistatusReadByNamespace_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("href"); // empty: the text must be refused
    QTest::addColumn<QString>("etag");
    QTest::addColumn<QString>("data");
    // Plain DAV default namespace with a prefixed caldav namespace.
    QTest::newRow("default namespace")
        << QByteArray("<?xml version='1.0'?><multistatus xmlns=\"DAV:\" xmlns:C=\"urn:ietf:params:xml:ns:caldav\">"
                      "<response><href>/a/1.ics</href><propstat><prop><getetag>\"e1\"</getetag>"
                      "<C:calendar-data>BEGIN:VCALENDAR</C:calendar-data></prop>"
                      "<status>HTTP/1.1 200 OK</status></propstat></response></multistatus>")
        << "/a/1.ics" << "\"e1\"" << "BEGIN:VCALENDAR";
    // Arbitrary prefixes, and status before prop inside the propstat, so the parser must not
    // depend on element order.
    QTest::newRow("prefixes, status first")
        << QByteArray("<ns0:multistatus xmlns:ns0=\"DAV:\" xmlns:ns1=\"urn:ietf:params:xml:ns:caldav\"><ns0:response>"
                      "<ns0:href>/a/1.ics</ns0:href><ns0:propstat><ns0:status>HTTP/1.1 200 OK</ns0:status>"
                      "<ns0:prop><ns0:getetag>\"e1\"</ns0:getetag><ns1:calendar-data>X</ns1:calendar-data>"
                      "</ns0:prop></ns0:propstat></ns0:response></ns0:multistatus>")
        << "/a/1.ics" << "\"e1\"" << "X";
    // Elements are matched by namespace and local name together. The x: look-alikes must be
    // skipped, and calendar-data in the 404 propstat must not be taken, which leaves data empty.
    QTest::newRow("foreign elements of the same names ignored")
        << QByteArray("<D:multistatus xmlns:D=\"DAV:\" xmlns:x=\"urn:other\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\">"
                      "<D:response><x:href>/wrong</x:href><D:href>/a/1.ics</D:href>"
                      "<D:propstat><D:prop><x:getetag>\"wrong\"</x:getetag><D:getetag>\"e1\"</D:getetag>"
                      "<x:calendar-data>wrong</x:calendar-data></D:prop><D:status>HTTP/1.1 200 OK</D:status>"
                      "</D:propstat><D:propstat><D:prop><c:calendar-data>not found</c:calendar-data></D:prop>"
                      "<D:status>HTTP/1.1 404 Not Found</D:status></D:propstat></D:response></D:multistatus>")
        << "/a/1.ics" << "\"e1\"" << "";
    // Truncated document: an error, with no partial response kept.
    QTest::newRow("cut off") << QByteArray("<multistatus xmlns=\"DAV:\"><response><href>/a/1.ics</href>")
                             << "" << "" << "";
    // Right local names without the DAV namespace do not count.
    QTest::newRow("no DAV namespace")
        << QByteArray("<multistatus><response><href>/a/1.ics</href></response></multistatus>") << "" << "" << "";
    QTest::newRow("not xml") << QByteArray("Internal Server Error") << "" << "" << "";
}

void TestCalDav::multistatusReadByNamespace()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, href);
    QFETCH(QString, etag);
    QFETCH(QString, data);
    // parse() reports problems in error instead of throwing.
    const Multistatus parsed = Multistatus::parse(xml);
    // Rows with an empty href expect refusal: an error and no responses at all.
    if (href.isEmpty()) {
        QVERIFY(!parsed.error.isEmpty());
        QVERIFY(parsed.responses.isEmpty());
        return;
    }
    QVERIFY2(parsed.error.isEmpty(), qPrintable(parsed.error));
    QCOMPARE(parsed.responses.size(), 1);
    QCOMPARE(parsed.responses[0].href, href);
    QCOMPARE(parsed.responses[0].etag, etag);
    // In these rows an empty data column means no calendar data was taken, not calendar data that
    // is empty.
    QCOMPARE(parsed.responses[0].hasCalendarData, !data.isEmpty());
    QCOMPARE(parsed.responses[0].calendarData, data);
}

void TestCalDav::discoverFindsTaskLists_data()
{
    addServerRows();
}

void TestCalDav::discoverFindsTaskLists()
{
    QFETCH(QString, server);
    const auto dav = client(account(server));
    // An ampersand and a non-ASCII mark check that the display name survives XML escaping both
    // ways.
    const QString list = newList(*dav, QStringLiteral("Groceries & more ✓"));
    QVERIFY(!list.isEmpty());

    // A calendar for events only; Xandikos keeps no component set and
    // offers every calendar for tasks.
    const Discovery before = discover(*dav);
    QVERIFY2(before.error.ok(), qPrintable(before.error.message));
    // Appended directly to the calendar home's path.
    const QString eventsHref = before.calendarHome.path() + QStringLiteral("events-only/");
    // A bare transport bypasses CalDavClient to issue MKCALENDAR with a component set limited to
    // VEVENT, which the client itself never sends.
    DavTransport raw;
    raw.setAccount(account(server).server, account(server).user, account(server).password);
    const auto made = awaitResult<DavAnswer>([&](auto done) {
        raw.send(DavRequest::MakeList, "MKCALENDAR", DavHref::resolved(account(server).server, eventsHref),
                 {{"Content-Type", DavTransport::xmlType}},
                 "<c:mkcalendar xmlns:d=\"DAV:\" xmlns:c=\"urn:ietf:params:xml:ns:caldav\"><d:set><d:prop>"
                 "<c:supported-calendar-component-set><c:comp name=\"VEVENT\"/></c:supported-calendar-component-set>"
                 "</d:prop></d:set></c:mkcalendar>",
                 done);
    });
    // made is empty if no answer came; 201 Created is required.
    QVERIFY(made && made->status == 201);

    const Discovery found = discover(*dav);
    QVERIFY2(found.error.ok(), qPrintable(found.error.message));
    QString name;
    bool eventsListed = false;
    // One pass both reads the new list's display name and notes whether the events-only calendar
    // was offered.
    for (const TaskList &taskList : found.lists) {
        if (DavHref::key(taskList.href) == DavHref::key(list))
            name = taskList.displayName;
        eventsListed = eventsListed || DavHref::key(taskList.href) == DavHref::key(eventsHref);
    }
    QCOMPARE(name, QStringLiteral("Groceries & more ✓"));
    // Radicale must leave the VEVENT-only calendar out, while Xandikos lists it.
    QCOMPARE(eventsListed, server == QStringLiteral("xandikos"));
}

void TestCalDav::writesAreConditional_data()
{
    addServerRows();
}

void TestCalDav::writesAreConditional()
{
    QFETCH(QString, server);
    const auto dav = client(account(server));
    const QString list = newList(*dav, QStringLiteral("Writes"));
    QVERIFY(!list.isEmpty());
    // The same uid goes into the object's text below.
    const QString href = CalDavClient::objectHref(list, QStringLiteral("task 1@dayloom"));

    // Creation must report the new etag, since every later write is conditional on it.
    const Stored created = putNew(*dav, href, todo(QStringLiteral("task 1@dayloom"), QStringLiteral("one")));
    QVERIFY2(created.error.ok(), qPrintable(created.error.message));
    QVERIFY(!created.etag.isEmpty());
    // Created meanwhile, changed meanwhile: refused, not overwritten.
    QCOMPARE(putNew(*dav, href, todo(QStringLiteral("task 1@dayloom"), QStringLiteral("again"))).error.kind,
             DavError::PreconditionFailed);
    // An etag the object never had must be refused, and the message must explain why.
    const Stored stale = putChange(*dav, href, QStringLiteral("\"stale\""), todo(QStringLiteral("task 1@dayloom"),
                                                                               QStringLiteral("lost")));
    QCOMPARE(stale.error.kind, DavError::PreconditionFailed);
    QVERIFY(!stale.error.message.isEmpty());

    // Changing with the current etag succeeds, and the object then has a new etag.
    const Stored changed = putChange(*dav, href, created.etag, todo(QStringLiteral("task 1@dayloom"),
                                                                     QStringLiteral("two")));
    QVERIFY2(changed.error.ok(), qPrintable(changed.error.message));
    QVERIFY(changed.etag != created.etag);

    const QString absent = CalDavClient::objectHref(list, QStringLiteral("absent"));
    // One present and one absent href in one request: the absent one lands in missing, and the
    // request still succeeds.
    const FetchedObjects fetched = fetch(*dav, list, {href, absent});
    QVERIFY2(fetched.error.ok(), qPrintable(fetched.error.message));
    QCOMPARE(fetched.objects.size(), 1);
    QCOMPARE(DavHref::key(fetched.objects[0].href), DavHref::key(href));
    QCOMPARE(fetched.objects[0].etag, changed.etag);
    QVERIFY(fetched.objects[0].calendarData.contains(QStringLiteral("SUMMARY:two")));
    QCOMPARE(keys(fetched.missing), keys(QStringList{absent}));

    // Deletion is conditional too: the superseded etag is refused, the current one removes the
    // object.
    QCOMPARE(remove(*dav, href, created.etag).kind, DavError::PreconditionFailed);
    const DavError removed = remove(*dav, href, changed.etag);
    QVERIFY2(removed.ok(), qPrintable(removed.message));
    const FetchedObjects gone = fetch(*dav, list, {href});
    QVERIFY(gone.objects.isEmpty());
    QCOMPARE(gone.missing.size(), 1);
}

void TestCalDav::changesOfSecondDeviceSeenExactly_data()
{
    addServerRows();
}

void TestCalDav::changesOfSecondDeviceSeenExactly()
{
    QFETCH(QString, server);
    const Account who = account(server);
    const auto dav = client(who);
    const QString list = newList(*dav, QStringLiteral("Shared"));
    QVERIFY(!list.isEmpty());
    const QString hrefA = CalDavClient::objectHref(list, QStringLiteral("a"));
    const QString hrefB = CalDavClient::objectHref(list, QStringLiteral("b"));
    const Stored a = putNew(*dav, hrefA, todo(QStringLiteral("a"), QStringLiteral("alpha")));
    const Stored b = putNew(*dav, hrefB, todo(QStringLiteral("b"), QStringLiteral("beta")));
    QVERIFY(a.error.ok() && b.error.ok());

    // An empty token asks for the whole list; a server with sync-collection returns a token to
    // continue from.
    const Changes first = changes(*dav, list, {});
    QVERIFY2(first.error.ok(), qPrintable(first.error.message));
    QCOMPARE(first.method, Changes::Method::SyncCollection);
    QVERIFY(!first.syncToken.isEmpty());
    QCOMPARE(keys(first.changed), keys(QStringList{hrefA, hrefB}));
    // ObjectVersion compares href and etag together, so this checks that the reported pair is kept
    // as given.
    QVERIFY(first.changed.contains(ObjectVersion{first.changed[0].href, first.changed[0].etag}));

    // Another device adds, edits and deletes between two queries.
    SecondDevice other(DavHref::resolved(who.server, list), who.user, who.password);
    QString hrefC;
    QVERIFY2(other.create(QStringLiteral("c"), QStringLiteral("gamma"), &hrefC), qPrintable(other.error()));
    QVERIFY2(other.edit(hrefA, QStringLiteral("alpha edited")), qPrintable(other.error()));
    QVERIFY2(other.remove(hrefB), qPrintable(other.error()));

    // Versions as this client knew them before the other device acted; b is listed here but has
    // been deleted since.
    const KnownVersions known = {{hrefA, a.etag}, {hrefB, b.etag}};
    const Changes next = changes(*dav, list, first.syncToken, known);
    QVERIFY2(next.error.ok(), qPrintable(next.error.message));
    QVERIFY(!next.fullResync);
    // Only the other device's work is reported: a edited and c new as changed, b as removed. The
    // token must move on.
    QCOMPARE(keys(next.changed), keys(QStringList{hrefA, hrefC}));
    QCOMPARE(keys(next.removed), keys(QStringList{hrefB}));
    QVERIFY(next.syncToken != first.syncToken);

    QStringList changedHrefs;
    for (const ObjectVersion &version : next.changed)
        changedHrefs << version.href;
    const FetchedObjects fetched = fetch(*dav, list, changedHrefs);
    QVERIFY2(fetched.error.ok(), qPrintable(fetched.error.message));
    QCOMPARE(fetched.objects.size(), 2);
    for (const CalendarObject &object : fetched.objects) {
        const bool isA = DavHref::key(object.href) == DavHref::key(hrefA);
        QVERIFY(object.calendarData.contains(isA ? QStringLiteral("SUMMARY:alpha edited")
                                                 : QStringLiteral("SUMMARY:gamma")));
        // The etag of each fetched object must equal the one the change list gave for it.
        for (const ObjectVersion &version : next.changed)
            if (DavHref::key(version.href) == DavHref::key(object.href))
                QCOMPARE(object.etag, version.etag);
    }

    // Reusing the newest token with nothing changed must report nothing.
    const Changes quiet = changes(*dav, list, next.syncToken, known);
    QVERIFY2(quiet.error.ok(), qPrintable(quiet.error.message));
    QVERIFY(quiet.changed.isEmpty());
    QVERIFY(quiet.removed.isEmpty());
}

void TestCalDav::invalidTokenMeansFullResync_data()
{
    addServerRows();
}

void TestCalDav::invalidTokenMeansFullResync()
{
    QFETCH(QString, server);
    const auto dav = client(account(server));
    const QString list = newList(*dav, QStringLiteral("Resync"));
    QVERIFY(!list.isEmpty());
    const QString kept = CalDavClient::objectHref(list, QStringLiteral("kept"));
    const QString added = CalDavClient::objectHref(list, QStringLiteral("added"));
    const QString gone = CalDavClient::objectHref(list, QStringLiteral("gone"));
    const Stored stored = putNew(*dav, kept, todo(QStringLiteral("kept"), QStringLiteral("kept")));
    QVERIFY(stored.error.ok());
    // This token covers only kept; added is stored after it.
    const Changes first = changes(*dav, list, {});
    QVERIFY(first.error.ok());
    QVERIFY(putNew(*dav, added, todo(QStringLiteral("added"), QStringLiteral("added"))).error.ok());

    // A token of the server's form that it never gave out.
    QString unknown = first.syncToken;
    // Keeps the server's prefix and changes only the last six characters.
    unknown.replace(unknown.size() - 6, 6, QStringLiteral("000000"));
    // kept is known with its current etag, while gone is known with an etag it never had and does
    // not exist on the server.
    const Changes resync = changes(*dav, list, unknown, {{kept, stored.etag}, {gone, QStringLiteral("\"x\"")}});
    QVERIFY2(resync.error.ok(), qPrintable(resync.error.message));
    // The server rejects the token and the client falls back to a full comparison with the known
    // versions. kept matches and is not reported, added is new, gone is absent, and a fresh token
    // is returned.
    QVERIFY(resync.fullResync);
    QVERIFY(!resync.syncToken.isEmpty());
    QCOMPARE(keys(resync.changed), keys(QStringList{added}));
    QCOMPARE(keys(resync.removed), keys(QStringList{gone}));
}

void TestCalDav::etagListingWithoutSyncToken_data()
{
    QTest::addColumn<FaultProxy::Fault>("fault");
    // Three ways sync-collection can be unusable: refused, not implemented, or answered without a
    // token.
    QTest::newRow("sync-collection forbidden") << FaultProxy::Fault::SyncReport403;
    QTest::newRow("sync-collection not implemented") << FaultProxy::Fault::SyncReport501;
    QTest::newRow("no sync-token") << FaultProxy::Fault::StripSyncToken;
}

void TestCalDav::etagListingWithoutSyncToken()
{
    QFETCH(FaultProxy::Fault, fault);
    // The proxy relays to Radicale untouched until a fault is set.
    FaultProxy proxy(m_radicale.port());
    const auto dav = client({proxy.url(), RadicaleServer::user, RadicaleServer::password});
    const QString list = newList(*dav, QStringLiteral("No tokens"));
    QVERIFY(!list.isEmpty());
    const QString same = CalDavClient::objectHref(list, QStringLiteral("same"));
    const QString edited = CalDavClient::objectHref(list, QStringLiteral("edited"));
    const QString added = CalDavClient::objectHref(list, QStringLiteral("added"));
    const QString gone = CalDavClient::objectHref(list, QStringLiteral("gone"));
    // same stays as stored; edited changes after its etag is recorded below; added is unknown to
    // the client; gone is known but was never on the server.
    const Stored sameStored = putNew(*dav, same, todo(QStringLiteral("same"), QStringLiteral("same")));
    const Stored editedStored = putNew(*dav, edited, todo(QStringLiteral("edited"), QStringLiteral("before")));
    QVERIFY(sameStored.error.ok() && editedStored.error.ok());
    QVERIFY(putChange(*dav, edited, editedStored.etag, todo(QStringLiteral("edited"), QStringLiteral("after")))
                .error.ok());
    QVERIFY(putNew(*dav, added, todo(QStringLiteral("added"), QStringLiteral("added"))).error.ok());

    // The fault is set only now, so list creation and setup writes pass untouched.
    proxy.setFault(fault);
    const KnownVersions known = {{same, sameStored.etag}, {edited, editedStored.etag}, {gone, QStringLiteral("\"g\"")}};
    const Changes found = changes(*dav, list, {}, known);
    QVERIFY2(found.error.ok(), qPrintable(found.error.message));
    // The client must fall back to listing etags and diffing them with known, with no token to
    // keep.
    QCOMPARE(found.method, Changes::Method::EtagListing);
    QVERIFY(found.syncToken.isEmpty());
    QCOMPARE(keys(found.changed), keys(QStringList{edited, added}));
    QCOMPARE(keys(found.removed), keys(QStringList{gone}));
}

void TestCalDav::listCutShortFollowedToItsEnd()
{
    FaultProxy proxy(m_radicale.port());
    const auto dav = client({proxy.url(), RadicaleServer::user, RadicaleServer::password});
    const QString list = newList(*dav, QStringLiteral("Pages"));
    QVERIFY(!list.isEmpty());
    // The token of the list while still empty, used by the proxy as the first page's token.
    const Changes empty = changes(*dav, list, {});
    QVERIFY(empty.error.ok());
    QStringList hrefs;
    for (const QString &name : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}) {
        hrefs << CalDavClient::objectHref(list, name);
        QVERIFY(putNew(*dav, hrefs.last(), todo(name, name)).error.ok());
    }
    const QString gone = CalDavClient::objectHref(list, QStringLiteral("gone"));

    // The first page names one member and the token of the empty list.
    proxy.setFault(FaultProxy::Fault::SyncInPages, 0, empty.syncToken);
    const Changes found = changes(*dav, list, {}, {{gone, QStringLiteral("\"g\"")}});
    QVERIFY2(found.error.ok(), qPrintable(found.error.message));
    // The proxy must count exactly two requests, and moreToCome must end false, so the follow-up
    // request is made inside changesSince. Every member must be gathered and gone still reported
    // removed.
    QCOMPARE(proxy.requests(), 2);
    QVERIFY(!found.moreToCome);
    QCOMPARE(keys(found.changed), keys(hrefs));
    QCOMPARE(keys(found.removed), keys(QStringList{gone}));
    // The final token is the server's own, not the empty list's token carried by the first page.
    QVERIFY(!found.syncToken.isEmpty() && found.syncToken != empty.syncToken);
}

void TestCalDav::putWithoutEtagAsksForIt()
{
    FaultProxy proxy(m_radicale.port());
    const auto dav = client({proxy.url(), RadicaleServer::user, RadicaleServer::password});
    const QString list = newList(*dav, QStringLiteral("No etags"));
    QVERIFY(!list.isEmpty());
    const QString href = CalDavClient::objectHref(list, QStringLiteral("quiet"));
    // The PUT answer reaches the client without an ETag header.
    proxy.setFault(FaultProxy::Fault::StripEtag);
    const Stored stored = putNew(*dav, href, todo(QStringLiteral("quiet"), QStringLiteral("quiet")));
    QVERIFY2(stored.error.ok(), qPrintable(stored.error.message));
    // At least one more request after the PUT is needed to learn the etag, and it must equal what
    // a fetch reports.
    QVERIFY(proxy.requests() >= 2);
    const FetchedObjects fetched = fetch(*dav, list, {href});
    QCOMPARE(fetched.objects.size(), 1);
    QCOMPARE(stored.etag, fetched.objects[0].etag);
}

void TestCalDav::faultsReportedNothingLost_data()
{
    QTest::addColumn<FaultProxy::Fault>("fault");
    QTest::addColumn<int>("amount");
    QTest::addColumn<DavError::Kind>("kind");
    // 3 * 2000 / 2 = 3000 ms, beyond the 2000 ms time-out, gives Timeout. The other rows map a cut
    // connection or a given HTTP status or bad body to one error kind each.
    QTest::newRow("slower than the time-out") << FaultProxy::Fault::Delay << 3 * testTimeoutMs / 2 << DavError::Timeout;
    QTest::newRow("connection cut") << FaultProxy::Fault::CutAfter << 0 << DavError::Network;
    QTest::newRow("401") << FaultProxy::Fault::Answer401 << 0 << DavError::Unauthorized;
    QTest::newRow("403") << FaultProxy::Fault::Answer403 << 0 << DavError::Forbidden;
    QTest::newRow("500") << FaultProxy::Fault::Answer500 << 0 << DavError::Server;
    QTest::newRow("malformed XML") << FaultProxy::Fault::MalformedXml << 0 << DavError::MalformedXml;
}

void TestCalDav::faultsReportedNothingLost()
{
    QFETCH(FaultProxy::Fault, fault);
    QFETCH(int, amount);
    QFETCH(DavError::Kind, kind);
    FaultProxy proxy(m_radicale.port());
    const auto dav = client({proxy.url(), RadicaleServer::user, RadicaleServer::password});
    const QString list = newList(*dav, QStringLiteral("Faults"));
    QVERIFY(!list.isEmpty());
    const QString before = CalDavClient::objectHref(list, QStringLiteral("before"));
    const QString during = CalDavClient::objectHref(list, QStringLiteral("during"));
    QVERIFY(putNew(*dav, before, todo(QStringLiteral("before"), QStringLiteral("before"))).error.ok());
    // Token taken after before is stored; during is stored after it, so a sync from this token
    // must find during.
    const Changes first = changes(*dav, list, {});
    QVERIFY(first.error.ok());
    QVERIFY(putNew(*dav, during, todo(QStringLiteral("during"), QStringLiteral("during"))).error.ok());

    proxy.setFault(fault, amount);
    // Under a fault, the call reports the expected kind with a message and gives no changes,
    // removals or token, so a caller cannot half-apply a failed sync.
    const Changes failed = changes(*dav, list, first.syncToken);
    QCOMPARE(failed.error.kind, kind);
    QVERIFY(!failed.error.message.isEmpty());
    QVERIFY(failed.changed.isEmpty() && failed.removed.isEmpty() && failed.syncToken.isEmpty());
    // The write carries an etag the object does not have. Under every fault but MalformedXml its
    // error must not be ok; for MalformedXml the check is waived.
    const Stored notStored = putChange(*dav, before, QStringLiteral("\"any\""), todo(QStringLiteral("before"),
                                                                                   QStringLiteral("x")));
    QVERIFY(!notStored.error.ok() || fault == FaultProxy::Fault::MalformedXml);

    // The token kept from before the fault still finds the change.
    proxy.setFault(FaultProxy::Fault::None);
    const Changes again = changes(*dav, list, first.syncToken);
    QVERIFY2(again.error.ok(), qPrintable(again.error.message));
    QCOMPARE(keys(again.changed), keys(QStringList{during}));
}

void TestCalDav::wrongPasswordRefused()
{
    // Right user, wrong password, straight to the server without the proxy.
    const auto dav = client({m_radicale.url(), RadicaleServer::user, QStringLiteral("wrong")});
    const Discovery found = discover(*dav);
    QCOMPARE(found.error.kind, DavError::Unauthorized);
    // The message must name the password, not just report the status.
    QVERIFY(found.error.message.contains(QStringLiteral("password")));
}

void TestCalDav::clientGoneMidRequest()
{
    FaultProxy proxy(m_radicale.port());
    // Every answer is held back 500 ms, long enough for the client to be destroyed first.
    proxy.setFault(FaultProxy::Fault::Delay, 500);
    bool called = false;
    {
        const auto dav = client({proxy.url(), RadicaleServer::user, RadicaleServer::password});
        // The callback writes a local that outlives the client, so a late call would still be
        // observed.
        dav->discover([&called](const Discovery &) { called = true; });
        // Waits up to 10 s until the request has reached the proxy before the client goes out of
        // scope.
        QTRY_COMPARE_WITH_TIMEOUT(proxy.requests(), 1, 10000);
    }
    // The answer that still comes finds nobody waiting, and nothing breaks.
    QTest::qWait(1000);
    // The destroyed client must never call back, even once the delayed answer arrives.
    QVERIFY(!called);
}

// Without a GUI the tests need only a core application, as none of them use widgets.
QTEST_GUILESS_MAIN(TestCalDav)
#include "tst_caldav.moc"
