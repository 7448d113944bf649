// Fetching a task list of 10,000 objects from Radicale: the CalDAV client's
// calendar-multiget (request, answer, namespace-aware reading of every
// href, etag and calendar-data) against the same REPORT sent through a bare
// QNetworkAccessManager whose answer is only read into memory. The list of
// changes from scratch (sync-collection) is timed too.
//   bench_sync [benchmark options]
#include "AwaitResult.h"
#include "ServerProcess.h"
#include "sync/CalDavClient.h"
#include "sync/DavBodies.h"
#include "sync/DavHref.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>

namespace {

constexpr int objects = 10000;
constexpr int limitMs = 600000;
const QString listName = QStringLiteral("bench");

struct Fixture
{
    RadicaleServer server;
    QString list;
    QStringList hrefs;
};

// Written straight into Radicale's storage: 10,000 PUTs would take minutes.
bool writeList(const RadicaleServer &server, Fixture &fixture)
{
    const QDir folder(server.userFolder() + QLatin1Char('/') + listName);
    if (!QDir().mkpath(folder.path()))
        return false;
    QFile props(folder.filePath(QStringLiteral(".Radicale.props")));
    if (!props.open(QIODevice::WriteOnly))
        return false;
    props.write(R"({"C:supported-calendar-component-set": "VTODO", "D:displayname": "Bench", "tag": "VCALENDAR"})");
    props.close();
    fixture.list = QStringLiteral("/%1/%2/").arg(RadicaleServer::user, listName);
    for (int i = 0; i < objects; ++i) {
        const QString name = QStringLiteral("task-%1.ics").arg(i, 5, 10, QLatin1Char('0'));
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Dayloom bench//EN\r\nBEGIN:VTODO\r\n"
                                  "UID:task-%1\r\nDTSTAMP:20240307T083000Z\r\nDUE;VALUE=DATE:20240308\r\n"
                                  "SUMMARY:Task number %1 with a subject of ordinary length\r\n"
                                  "DESCRIPTION:Notes of task %1\\, a line or two as people write them.\r\n"
                                  "STATUS:NEEDS-ACTION\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
                       .arg(i)
                       .toUtf8());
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

void bareMultiget(benchmark::State &state, Fixture *fixture)
{
    QNetworkAccessManager network;
    QNetworkRequest request(DavHref::resolved(fixture->server.url(), fixture->list));
    request.setRawHeader("Authorization",
                         "Basic " + (RadicaleServer::user + QLatin1Char(':') + RadicaleServer::password).toUtf8().toBase64());
    request.setRawHeader("Content-Type", "application/xml; charset=utf-8");
    request.setRawHeader("Depth", "1");
    const QByteArray body = DavBodies::calendarMultiget(fixture->hrefs);
    for (auto _ : state) {
        const auto bytes = awaitResult<QByteArray>(
            [&](auto done) {
                QNetworkReply *reply = network.sendCustomRequest(request, "REPORT", body);
                QObject::connect(reply, &QNetworkReply::finished, reply, [reply, done] {
                    reply->deleteLater();
                    done(reply->readAll());
                });
            },
            limitMs);
        if (!bytes || bytes->count("calendar-data>") != 2 * objects)
            state.SkipWithError("the bare request did not bring every object");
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
    if (!writeList(fixture.server, fixture) || !fixture.server.start()) {
        std::fprintf(stderr, "Radicale did not start: %s\n", qPrintable(fixture.server.problem()));
        return 1;
    }
    std::fprintf(stderr, "Radicale on port %d with %d tasks; warming its cache ...\n", fixture.server.port(), objects);
    benchmark::RegisterBenchmark("bare_qnam_multiget/10000", bareMultiget, &fixture)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("client_multiget/10000", clientMultiget, &fixture)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("client_sync_collection_listing/10000", clientListing, &fixture)
        ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);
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
