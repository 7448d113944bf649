// Fetching a task list of 10,000 objects from Radicale: the CalDAV client's
// calendar-multiget (request, answer, namespace-aware reading of every
// href, etag and calendar-data) against the same REPORT sent through a bare
// QNetworkAccessManager whose answer is only read into memory. The list of
// changes from scratch (sync-collection) is timed too, and a whole first
// sync of the list into an empty database (SyncEngine: listing, multigets,
// every task written here) against one bare multiget whose objects are
// each parsed with libical.
//   bench_sync [benchmark options]
#include "AwaitResult.h"
#include "ServerProcess.h"
#include "newdb/NewDatabase.h"
#include "store/Connection.h"
#include "sync/CalDavClient.h"
#include "sync/DavBodies.h"
#include "sync/DavHref.h"
#include "sync/SyncAccountStore.h"
#include "sync/SyncEngine.h"

#include <benchmark/benchmark.h>
#include <libical/ical.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <cstdio>

namespace {

// The checks below require exactly this many objects.
constexpr int objects = 10000;
// Ten minutes, passed to both the client and every wait.
constexpr int limitMs = 600000;
const QString listName = QStringLiteral("bench");

// Shared by pointer with every benchmark; its server runs for the whole program.
struct Fixture
{
    RadicaleServer server;
    QString list;
    QStringList hrefs;
};

// Written straight into Radicale's storage: 10,000 PUTs would take minutes.
bool writeList(const RadicaleServer &server, Fixture &fixture)
{
    // The list is a folder under the user's folder in Radicale's storage; its props file marks it
    // as a calendar of VTODO components.
    const QDir folder(server.userFolder() + QLatin1Char('/') + listName);
    if (!QDir().mkpath(folder.path()))
        return false;
    QFile props(folder.filePath(QStringLiteral(".Radicale.props")));
    if (!props.open(QIODevice::WriteOnly))
        return false;
    props.write(R"({"C:supported-calendar-component-set": "VTODO", "D:displayname": "Bench", "tag": "VCALENDAR"})");
    props.close();
    // The list's href, "/<user>/bench/"; every object href is built on it.
    fixture.list = QStringLiteral("/%1/%2/").arg(RadicaleServer::user, listName);
    for (int i = 0; i < objects; ++i) {
        // Zero-padded to five digits: object 42 becomes task-00042.ics.
        const QString name = QStringLiteral("task-%1.ics").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        // One VTODO per file with UID task-i; "\\," writes the escaped comma that iCalendar text
        // values need.
        file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dayloom bench//EN\r\nBEGIN:VTODO\r\n"
                                  "UID:task-%1\r\nDTSTAMP:20240307T083000Z\r\nDUE;VALUE=DATE:20240308\r\n"
                                  "SUMMARY:Task number %1 with a subject of ordinary length\r\n"
                                  "DESCRIPTION:Notes of task %1\\, a line or two as people write them.\r\n"
                                  "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                       .arg(i)
                       .toUtf8());
        // The hrefs, in file order, are what every multiget asks for.
        fixture.hrefs << fixture.list + name;
    }
    return true;
}

// Radicale's account, with a time-out no run of 10,000 objects reaches.
void prepare(CalDavClient &client, const Fixture &fixture)
{
    client.setAccount(fixture.server.url(), RadicaleServer::user, RadicaleServer::password);
    client.setTimeoutMs(limitMs);
}

// Each iteration fetches every object through the client and fails the run unless all 10,000 come
// back without error.
void clientMultiget(benchmark::State &state, Fixture *fixture)
{
    CalDavClient client;
    prepare(client, *fixture);
    for (auto _ : state) {
        const auto fetched = awaitResult<FetchedObjects>(
            [&](auto done) { client.fetch(fixture->list, fixture->hrefs, done); }, limitMs);
        if (!fetched || !fetched->error.ok() || fetched->objects.size() != objects)
            state.SkipWithError("the multiget did not bring every object");
    }
}

QNetworkRequest bareRequest(const Fixture &fixture)
{
    // Same URL, credentials and Depth as the client's request, so the bare side asks the server
    // for the same work.
    QNetworkRequest request(DavHref::resolved(fixture.server.url(), fixture.list));
    request.setRawHeader("Authorization",
                         "Basic " + (RadicaleServer::user + QLatin1Char(':') + RadicaleServer::password).toUtf8().toBase64());
    request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    request.setRawHeader("Depth", "1");
    return request;
}

// One calendar-multiget of every object, its answer read into memory.
std::optional<QByteArray> bareFetch(QNetworkAccessManager &network, const Fixture &fixture)
{
    const QNetworkRequest request = bareRequest(fixture);
    const QByteArray body = DavBodies::calendarMultiget(fixture.hrefs);
    return awaitResult<QByteArray>(
        [&](auto done) {
            // The reply is read in its finished handler; deleteLater defers the deletion, so
            // readAll still sees the data.
            QNetworkReply *reply = network.sendCustomRequest(request, "REPORT", body);
            QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
                reply->deleteLater();
                done(reply->readAll());
            });
        },
        limitMs);
}

void bareMultiget(benchmark::State &state, Fixture *fixture)
{
    QNetworkAccessManager network;
    for (auto _ : state) {
        const auto bytes = bareFetch(network, *fixture);
        // Each object's calendar-data element has an opening and a closing tag, both ending in
        // "calendar-data>", so 10,000 objects give 20,000.
        if (!bytes || bytes->count("calendar-data>") != 2 * objects)
            state.SkipWithError("the bare request did not bring every object");
    }
}

// The reference of a first sync: the same multiget, and each object's
// calendar-data parsed with libical.
void bareMultigetParsed(benchmark::State &state, Fixture *fixture)
{
    QNetworkAccessManager network;
    for (auto _ : state) {
        const auto bytes = bareFetch(network, *fixture);
        int parsed = 0;
        if (bytes) {
            QXmlStreamReader xml(*bytes);
            // xml.name() is the local name, so the match does not depend on the namespace prefix
            // the server uses.
            while (!xml.atEnd()) {
                if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("calendar-data"))
                    continue;
                const QByteArray text = xml.readElementText().toUtf8();
                // An object counts only if libical parses it and finds a VTODO inside; each parsed
                // tree is freed.
                if (icalcomponent *calendar = icalparser_parse_string(text.constData())) {
                    if (icalcomponent_get_first_component(calendar, ICAL_VTODO_COMPONENT))
                        ++parsed;
                    icalcomponent_free(calendar);
                }
            }
        }
        // A failed fetch leaves parsed at 0, so it fails the run too.
        if (parsed != objects)
            state.SkipWithError("the bare request did not bring every object");
    }
}

// A first sync into a new, empty database: every object on the list is new
// here. Making the database is not timed.
void firstSync(benchmark::State &state, Fixture *fixture)
{
    // Each iteration builds a new temporary database holding only the account, with the clock
    // paused; the sync then has to write every object as new.
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("TaskDetails.mdb"));
        NewDatabase::create(path);
        Connection connection = Connection::open(path);
        SyncAccount account;
        account.serverUrl = fixture->server.url().toString();
        account.userName = RadicaleServer::user;
        account.listHref = fixture->list;
        account.listName = listName;
        SyncAccountStore::write(connection, account);
        CalDavClient client;
        prepare(client, *fixture);
        // The engine gets a fixed clock so its notion of now is the same in every run.
        SyncEngine engine(connection, client, [] { return QDateTime(QDate(2024, 3, 7), QTime(9, 0)); });
        state.ResumeTiming();
        const auto report = awaitResult<SyncReport>([&](auto done) { engine.run(done); }, limitMs);
        // The run fails unless the sync succeeds and receives every object; its summary is the
        // error text when one exists.
        if (!report || !report->ok || report->received != objects)
            state.SkipWithError(report ? qPrintable(report->summary()) : "the sync did not finish");
    }
}

void clientListing(benchmark::State &state, Fixture *fixture)
{
    CalDavClient client;
    prepare(client, *fixture);
    for (auto _ : state) {
        const auto changes = awaitResult<Changes>(
            [&](auto done) { client.changesSince(fixture->list, {}, {}, done); }, limitMs);
        if (!changes || !changes->error.ok() || changes->changed.size() != objects)
            state.SkipWithError("the listing did not name every object");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Fixture fixture;
    // The list is written before the server starts; if writing fails, start is not called.
    if (!writeList(fixture.server, fixture) || !fixture.server.start()) {
        std::fprintf(stderr, "Radicale did not start: %s\n", qPrintable(fixture.server.problem()));
        return 1;
    }
    std::fprintf(stderr, "Radicale on port %d with %d tasks; warming its cache ...\n", fixture.server.port(), objects);
    // Each repetition is one full request of 10,000 objects.
    benchmark::RegisterBenchmark("bare_qnam_multiget/10000", bareMultiget, &fixture)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("client_multiget/10000", clientMultiget, &fixture)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("client_sync_collection_listing/10000", clientListing, &fixture)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
    // These two, which do the most work in this process, are set to report real time.
    benchmark::RegisterBenchmark("bare_qnam_multiget_libical_parse/10000", bareMultigetParsed, &fixture)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
    benchmark::RegisterBenchmark("first_sync_into_empty_database/10000", firstSync, &fixture)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->UseRealTime();
    // The first answer builds Radicale's item cache; no benchmark pays for it.
    {
        CalDavClient client;
        prepare(client, fixture);
        awaitResult<Changes>([&](auto done) { client.changesSince(fixture.list, {}, {}, done); }, limitMs);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
