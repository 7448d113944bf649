/*
 * Checks that the task database survives the worker process being killed at random moments. Each
 * round starts the worker on the same file, kills it with SIGKILL after a short random wait, and
 * reads its log. The committed operations are replayed onto a copy of the starting database, and
 * that copy is what the file must match. The program's window then loads the file, and the file's
 * integrity, contents, invariants and grid row count are checked. Both the file and the copy carry
 * over from one round to the next. One seed drives every random choice, so a failing run can be
 * repeated.
 */
#include "CrashWorkload.h"
#include "TestContext.h"
#include "TestDatabase.h"
#include "app/frmTaskManager.h"
#include "platform/FlexGrid.h"
#include "store/DateText.h"
#include "store/Schema.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>
#include <optional>
#include <signal.h>

namespace {

// Number of worker runs. The final check wants at least this many committed operations in total.
constexpr int kills = 40;
// How long the worker writes before it is killed: long enough for a few
// operations, short enough to catch it anywhere in one.
constexpr int shortestRunMs = 2;
constexpr int longestRunMs = 90;

// What a worker's log says: the operations it saw committed, and the one it
// had begun when it was killed, if any.
struct LogReading
{
    // Operations in log order, each one closed by a "C" line.
    QList<QJsonObject> committed;
    // The operation from the last "B" line that has no "C" after it.
    std::optional<QJsonObject> inFlight;
    // When set, parsing stopped at the offending line and the caller fails the round.
    QString error;
};

// Reads the log format "B <json>" to begin an operation and "C" to commit it. A second "B" before
// a "C", a "C" with nothing open, or any other text sets error. Example: "B {a}\nC\nB {b}\n" gives
// committed [a] and inFlight b.
LogReading readLog(const QString &path)
{
    LogReading reading;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return reading; // killed before its first operation
    QByteArray bytes = file.readAll();
    // A line the kill cut short has no line break yet: the worker had not
    // finished writing it, so it promised nothing.
    bytes.truncate(bytes.lastIndexOf('\n') + 1);
    // With no line break at all, lastIndexOf gives -1 and the truncate keeps nothing, so a lone
    // partial first line reads as an empty log.
    for (const QByteArray &line : bytes.split('\n')) {
        // Splitting text that ends in '\n' yields a trailing empty piece.
        if (line.isEmpty())
            continue;
        if (line.startsWith("B ") && !reading.inFlight) {
            reading.inFlight = QJsonDocument::fromJson(line.mid(2)).object();
        } else if (line == "C" && reading.inFlight) {
            reading.committed << *reading.inFlight;
            reading.inFlight.reset();
        } else {
            reading.error = QStringLiteral("unexpected log line: ") + QString::fromUtf8(line);
            return reading;
        }
    }
    return reading;
}

// Walks to the longer list's length and fills missing entries with "(none)", so extra or missing
// rows are reported too. Example: actual [a, b] against expected [a] gives "row 1: file has b,
// expected (none)". Equal lists give an empty string.
QString firstDifference(const QStringList &actual, const QStringList &expected)
{
    for (qsizetype i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        const QString a = actual.value(i, QStringLiteral("(none)"));
        const QString e = expected.value(i, QStringLiteral("(none)"));
        if (a != e)
            return QStringLiteral("row %1: file has %2, expected %3").arg(i).arg(a, e);
    }
    return {};
}

// Counts grid rows from row 1 down to the first one with an empty column 5, so any rows after a
// gap are not counted.
int gridTaskRows(const FlexGrid *grid)
{
    int rows = 0;
    for (int r = 1; r < grid->rows() && !grid->textMatrix(r, 5).isEmpty(); ++r)
        ++rows;
    return rows;
}

} // namespace

class TestCrash : public QObject
{
    Q_OBJECT
private slots:
    void killedAtRandomMoments();
};

void TestCrash::killedAtRandomMoments()
{
    // With the variable set, a text that is not a number gives seed 0.
    const quint32 seed = qEnvironmentVariableIsSet("DAYLOOM_CRASH_SEED")
        ? qEnvironmentVariable("DAYLOOM_CRASH_SEED").toUInt()
        : QRandomGenerator::global()->generate();
    qInfo("seed %u: DAYLOOM_CRASH_SEED=%u repeats this run", seed, seed);
    // This one generator picks every worker seed and every wait. The moment of the kill within the
    // worker's work still depends on the machine's speed.
    QRandomGenerator random(seed);

    // The program folder, and beside it the same writes carried out without
    // a crash: what the file must hold.
    TestDatabase db;
    db.closeConnection();
    QTemporaryDir scratch;
    const QString expectedPath = scratch.filePath(QStringLiteral("expected.db"));
    QVERIFY(QFile::copy(db.path(), expectedPath));
    // Stays open for the whole test and collects every operation the file should hold.
    Connection expected = Connection::open(expectedPath);
    // What the series restores now and then: a few tasks, one with a reminder.
    const QString backup = scratch.filePath(QStringLiteral("backup.snb"));
    {
        TestDatabase source;
        source.addTask(QStringLiteral("restored"), QDate(2030, 2, 1));
        const qint64 reminded = source.addTask(QStringLiteral("restored with a reminder"), QDate(2030, 2, 2),
                                               QStringLiteral("Work"), QStringLiteral("Not Started"), {},
                                               QStringLiteral("On"));
        source.addReminder(reminded, QStringLiteral("Weekly"), DateText::wallClock(QDate(2030, 2, 2), QTime(9, 0)));
        source.closeConnection();
        QVERIFY(QFile::copy(source.path(), backup));
    }

    int committed = 0;
    QMap<QString, int> kinds;
    int caughtInFlight = 0;
    int inFlightLanded = 0;
    int hotJournals = 0;
    for (int k = 0; k < kills; ++k) {
        const QString where = QStringLiteral("seed %1, kill %2: ").arg(seed).arg(k);
        const QString log = scratch.filePath(QStringLiteral("run-%1.log").arg(k));
        QProcess worker;
        // Arguments are the database, the log, a per-run seed and the backup the worker may
        // restore.
        worker.start(QStringLiteral(DAYLOOM_CRASH_WORKER), {db.path(), log, QString::number(random.generate()), backup});
        // The wait starts only after "ready", so it measures writing time rather than startup
        // time.
        QVERIFY2(worker.waitForReadyRead(10000), qPrintable(where + worker.errorString()));
        QCOMPARE(worker.readAllStandardOutput(), QByteArray("ready\n"));
        QTest::qSleep(random.bounded(shortestRunMs, longestRunMs));
        // SIGKILL cannot be caught, so the worker gets no chance to finish or clean up. Any exit
        // other than CrashExit means it stopped on its own.
        QCOMPARE(::kill(pid_t(worker.processId()), SIGKILL), 0);
        QVERIFY(worker.waitForFinished(10000));
        QVERIFY2(worker.exitStatus() == QProcess::CrashExit,
                 qPrintable(where + QString::fromLocal8Bit(worker.readAllStandardError())));
        // A rollback journal left beside the file; it only feeds the summary.
        if (QFile::exists(db.path() + QStringLiteral("-journal")))
            ++hotJournals;

        const LogReading reading = readLog(log);
        QVERIFY2(reading.error.isEmpty(), qPrintable(where + reading.error));
        for (const QJsonObject &operation : reading.committed) {
            CrashWorkload::apply(expected, operation);
            ++kinds[operation[QStringLiteral("op")].toString()];
        }
        committed += int(reading.committed.size());
        caughtInFlight += reading.inFlight ? 1 : 0;

        // The program starts on the file just as the kill left it.
        int gridRows = -1;
        {
            // The program is the first to open the file after the kill. It must load without
            // showing any message.
            TestContext t(db.dir());
            frmTaskManager window(t.context);
            QVERIFY2(window.Form_Load(), qPrintable(where + t.dialogs.lastText()));
            QVERIFY2(t.dialogs.messages.isEmpty(), qPrintable(where + t.dialogs.lastText()));
            gridRows = gridTaskRows(window.MSFlexGrid1);
            window.close();
        }

        Connection actual = Connection::open(db.path());
        Schema::check(actual);
        QCOMPARE(actual.query(QStringLiteral("PRAGMA integrity_check")).value(0, 0).toString(), QStringLiteral("ok"));
        const QStringList found = CrashWorkload::contents(actual);
        QStringList wanted = CrashWorkload::contents(expected);
        // The operation under way when the kill came is there whole or not at all.
        if (found != wanted && reading.inFlight) {
            CrashWorkload::apply(expected, *reading.inFlight);
            wanted = CrashWorkload::contents(expected);
            ++inFlightLanded;
        }
        QVERIFY2(found == wanted, qPrintable(where + firstDifference(found, wanted)));
        const QString broken = CrashWorkload::brokenInvariant(actual);
        QVERIFY2(broken.isEmpty(), qPrintable(where + broken));
        // The grid must show one row per TaskMaster row.
        QCOMPARE(gridRows, actual.query(QStringLiteral("SELECT COUNT(*) FROM TaskMaster")).value(0, 0).toInt());
    }
    qInfo("%d kills, %d operations committed, %d kills during an operation (%d of them after its commit),"
          " %d left a hot journal",
          kills, committed, caughtInFlight, inFlightLanded, hotJournals);
    QStringList mix;
    for (auto kind = kinds.cbegin(); kind != kinds.cend(); ++kind)
        mix << QStringLiteral("%1 %2").arg(kind.value()).arg(kind.key());
    qInfo("committed: %s", qPrintable(mix.join(QStringLiteral(", "))));
    // An average of at least one committed operation per kill.
    QVERIFY2(committed >= kills, "the workers did too little to test anything");
    QVERIFY2(caughtInFlight > 0, "no kill came during an operation");
}

QTEST_MAIN(TestCrash)
#include "tst_crash.moc"
