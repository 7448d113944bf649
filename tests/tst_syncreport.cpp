// The one-line summary of a sync, as the Sync window, the tray tooltip and
// dayloom --sync show it.
#include "sync/SyncEngine.h"

#include <QTest>

class TestSyncReport : public QObject
{
    Q_OBJECT
private slots:
    void summary_data();
    void summary();
};

// Each row sets only sent, merged, skipped and undelivered, with received and both deletion counts
// left at zero. The expected strings fix the clause order. They also show that the skipped and
// undelivered clauses appear only when non-zero, worded in the singular for 1 ("1 entry", "is")
// and the plural otherwise ("2 entries", "are").
void TestSyncReport::summary_data()
{
    QTest::addColumn<int>("sent");
    QTest::addColumn<int>("merged");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("undelivered");
    QTest::addColumn<QString>("expected");
    QTest::newRow("nothing") << 0 << 0 << 0 << 0 << "Sent 0, received 0, merged 0; deleted 0 here and 0 on the server.";
    QTest::newRow("merged") << 2 << 1 << 0 << 0 << "Sent 2, received 0, merged 1; deleted 0 here and 0 on the server.";
    QTest::newRow("one left aside") << 0 << 0 << 1 << 0
        << "Sent 0, received 0, merged 0; deleted 0 here and 0 on the server; 1 entry that is not a task on the server left aside.";
    QTest::newRow("two left aside") << 0 << 0 << 2 << 0
        << "Sent 0, received 0, merged 0; deleted 0 here and 0 on the server; 2 entries that are not tasks on the server left aside.";
    QTest::newRow("one not delivered") << 1 << 0 << 0 << 1
        << "Sent 1, received 0, merged 0; deleted 0 here and 0 on the server; 1 task the server did not deliver is left for the next sync.";
    // With both extra clauses present, the skipped clause comes before the undelivered one.
    QTest::newRow("two not delivered, one left aside") << 0 << 0 << 1 << 2
        << "Sent 0, received 0, merged 0; deleted 0 here and 0 on the server; 1 entry that is not a task on the server left aside; 2 tasks the server did not deliver are left for the next sync.";
}

void TestSyncReport::summary()
{
    QFETCH(int, sent);
    QFETCH(int, merged);
    QFETCH(int, skipped);
    QFETCH(int, undelivered);
    QFETCH(QString, expected);
    SyncReport report;
    // Every row marks the report as successful, so only the wording of a successful sync is
    // checked here.
    report.ok = true;
    report.sent = sent;
    report.merged = merged;
    report.skipped = skipped;
    report.undelivered = undelivered;
    QCOMPARE(report.summary(), expected);
}

QTEST_GUILESS_MAIN(TestSyncReport)
#include "tst_syncreport.moc"
