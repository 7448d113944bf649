/*
 * Tests the reminder date arithmetic in ReminderSchedule and the all-or-nothing behaviour of
 * ReminderStore::dismiss. Each *_data slot builds rows of inputs and an expected QDateTime, and
 * the slot of the same name fetches them and calls one static function. Every function returns a
 * std::optional, and value_or(QDateTime()) folds "no result" into an invalid QDateTime, so a
 * single QCOMPARE covers both outcomes. initTestCase runs before any row is built and sets a zone
 * with daylight saving, so the rows that cross a clock change test wall-clock arithmetic. The
 * dismiss test makes a database trigger abort the second write and then checks that the first
 * write did not persist.
 */
#include "TestDatabase.h"
#include "store/DateText.h"
#include "store/DbError.h"
#include "store/ReminderSchedule.h"
#include "store/ReminderStore.h"

#include <QTest>
#include <limits>
#include <ctime>

namespace {

// Every time in the rows goes through DateText::wallClock, the same constructor the schedule code
// is compared against, so expected and actual values share one representation. Seconds default to
// 0.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return DateText::wallClock(QDate(y, mo, d), QTime(h, mi, s));
}

// A default QDateTime is invalid. It is the expected value wherever the function under test
// returns an empty optional.
const QDateTime none;

} // namespace

class TestReschedule : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void rescheduledTime_data();
    void rescheduledTime();
    void firstOccurrenceFrom_data();
    void firstOccurrenceFrom();
    void latestOccurrenceBefore_data();
    void latestOccurrenceBefore();
    void dismissIsOneTransaction();
};

void TestReschedule::initTestCase()
{
    // A zone with daylight saving: arithmetic on local instead of wall-clock
    // values would move the rows below by an hour.
    qputenv("TZ", "Europe/Berlin");
    // tzset makes the C library read TZ again; without it the zone read at process start would
    // stay in force for the local-time conversions.
    tzset();
}

// Mode 0 steps the fired time by its recurrence type. Any other mode applies the snooze text
// instead, counted from now and ignoring the type. The fired time is the occurrence that just went
// off.
void TestReschedule::rescheduledTime_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QDateTime>("fired");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("snooze");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime noon = at(2024, 3, 7, 12, 0, 30);
    // Daily adds one calendar day: 9:00 on 7 March gives 9:00 on 8 March. The time of now does not
    // change it.
    QTest::newRow("daily") << "Daily" << at(2024, 3, 7, 9, 0) << 0 << "" << noon << at(2024, 3, 8, 9, 0);
    QTest::newRow("weekly from Monday 10:00") << "Weekly" << at(2024, 3, 4, 10, 0) << 0 << "" << noon
                                              << at(2024, 3, 11, 10, 0);
    // Monthly clamps to the last day of a short month: 2013 is not a leap year, so 31 January
    // gives 28 February.
    QTest::newRow("monthly 31 January") << "Monthly" << at(2013, 1, 31, 9, 30) << 0 << "" << noon
                                        << at(2013, 2, 28, 9, 30);
    // Only the fired date is input, so a reminder already clamped to the 28th keeps the 28th the
    // month after.
    QTest::newRow("monthly 28 February") << "Monthly" << at(2013, 2, 28, 9, 30) << 0 << "" << noon
                                         << at(2013, 3, 28, 9, 30);
    QTest::newRow("monthly 31 January, leap year") << "Monthly" << at(2012, 1, 31, 9, 30) << 0 << "" << noon
                                                   << at(2012, 2, 29, 9, 30);
    // There is no 29 February in 2013, so the yearly step clamps to the 28th.
    QTest::newRow("yearly 29 February") << "Yearly" << at(2012, 2, 29, 8, 0) << 0 << "" << noon
                                        << at(2013, 2, 28, 8, 0);
    // In this zone the clocks go forward on 31 March 2024. The result keeps 9:00 on the wall clock
    // rather than adding 24 elapsed hours, which would give 10:00.
    QTest::newRow("daily over the spring change") << "Daily" << at(2024, 3, 30, 9, 0) << 0 << "" << noon
                                                  << at(2024, 3, 31, 9, 0);
    // 2:30 on 31 March does not exist locally. The expected value is still the wall-clock 2:30,
    // built the same way, so the step never passes through a local conversion.
    QTest::newRow("daily inside the skipped hour") << "Daily" << at(2024, 3, 30, 2, 30) << 0 << "" << noon
                                                   << at(2024, 3, 31, 2, 30);
    QTest::newRow("daily over the autumn change") << "Daily" << at(2024, 10, 26, 9, 0) << 0 << "" << noon
                                                  << at(2024, 10, 27, 9, 0);
    // Type text is matched exactly, so an unknown word and a lower-case "daily" both give no
    // result.
    QTest::newRow("unknown type") << ".." << at(2024, 3, 7, 9, 0) << 0 << "" << noon << none;
    QTest::newRow("type in other letter case") << "daily" << at(2024, 3, 7, 9, 0) << 0 << "" << noon << none;
    // An invalid fired time gives no result instead of a date computed from nothing.
    QTest::newRow("no fired time") << "Daily" << none << 0 << "" << noon << none;

    // now is 40 seconds after the fired time, still inside the same minute, so each snooze lands
    // at fired plus its length.
    const QDateTime fired = at(2024, 3, 7, 10, 0);
    const QDateTime rightAway = at(2024, 3, 7, 10, 0, 40);
    const QList<int> minutes = {5, 10, 15, 30, 60, 120, 240, 480};
    const QStringList &entries = ReminderSchedule::snoozeEntries();
    // Fails the data function early if the entry list changes, because the minutes list is matched
    // to it index by index: "1 hour" pairs with 60, giving 11:00.
    QCOMPARE(entries, QStringList({"5 minutes", "10 minutes", "15 minutes", "30 minutes", "1 hour", "2 hours",
                                   "4 hours", "8 hours"}));
    for (int i = 0; i < entries.size(); ++i) {
        QTest::addRow("snooze %s", qPrintable(entries[i]))
            << "Daily" << fired << 1 << entries[i] << rightAway << fired.addSecs(minutes[i] * 60);
    }
    // The 8 hours are wall-clock hours: 20:00 plus 8 gives 04:00 on 31 March, although only 7 real
    // hours pass because the clock skips an hour.
    QTest::newRow("snooze 8 hours from 20:00 on the spring change")
        << "Daily" << at(2024, 3, 30, 20, 0) << 1 << "8 hours" << at(2024, 3, 30, 20, 0, 30) << at(2024, 3, 31, 4, 0);
    // Type Weekly and mode 2 still snooze by 15 minutes from 10:00, so the type plays no part once
    // the mode is not 0.
    QTest::newRow("snooze keeps to the minute, any mode but 0")
        << "Weekly" << fired << 2 << "15 minutes" << rightAway << at(2024, 3, 7, 10, 15);
    // Five minutes after the click, however long the window waited.
    QTest::newRow("snooze clicked 20 minutes late")
        << "Daily" << fired << 1 << "5 minutes" << at(2024, 3, 7, 10, 20, 40) << at(2024, 3, 7, 10, 25);
    // The snooze counts from now truncated to the minute: 10:04:59 becomes 10:04, plus 5 gives
    // 10:09, not 10:05 from the fired time.
    QTest::newRow("snooze clicked 4 minutes late")
        << "Daily" << fired << 1 << "5 minutes" << at(2024, 3, 7, 10, 4, 59) << at(2024, 3, 7, 10, 9);
    // The fired time a day back is ignored. 10:00:05 truncates to 10:00, and plus 10 minutes gives
    // 10:10.
    QTest::newRow("snooze of a missed reminder a day old")
        << "Daily" << at(2024, 3, 6, 9, 0) << 1 << "10 minutes" << at(2024, 3, 7, 10, 0, 5) << at(2024, 3, 7, 10, 10);
    QTest::newRow("once has no next occurrence") << "Once" << fired << 0 << "" << noon << none;
    // Snooze text is also matched exactly, so "Minutes" with a capital letter gives no result.
    QTest::newRow("unknown snooze text") << "Daily" << fired << 1 << "5 Minutes" << rightAway << none;
}

void TestReschedule::rescheduledTime()
{
    QFETCH(QString, type);
    QFETCH(QDateTime, fired);
    QFETCH(int, mode);
    QFETCH(QString, snooze);
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, expected);
    // rescheduledTime returns an optional; an empty one becomes an invalid QDateTime for the
    // comparison.
    const std::optional<QDateTime> result = ReminderSchedule::rescheduledTime(type, fired, mode, snooze, now);
    QCOMPARE(result.value_or(QDateTime()), expected);
}

// tail is the last stored occurrence and until is the moment to catch up to. The expected value is
// the first occurrence at or after until.
void TestReschedule::firstOccurrenceFrom_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QDateTime>("tail");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime start = at(2024, 3, 7, 10, 16);
    // Stepping by days from 4 March gives 9:00 on 7 March, which is before 10:16, so the next
    // step, 8 March, is the first one not before until.
    QTest::newRow("daily, three days behind") << "Daily" << at(2024, 3, 4, 9, 0) << start << at(2024, 3, 8, 9, 0);
    // An occurrence equal to until counts, so 10:16 on 7 March is returned itself.
    QTest::newRow("daily, due in the first minute") << "Daily" << at(2024, 3, 4, 10, 16) << start << start;
    QTest::newRow("daily, ten years behind") << "Daily" << at(2014, 3, 7, 9, 0) << start << at(2024, 3, 8, 9, 0);
    // 1 January 2024 is a Monday. Weekly steps stay on Mondays: 4 March 10:00 is before until, so
    // 11 March is returned.
    QTest::newRow("weekly keeps the weekday") << "Weekly" << at(2024, 1, 1, 10, 0) << start
                                              << at(2024, 3, 11, 10, 0);
    // Each step starts from the previous result, so after 31 January clamps to 28 February, the
    // following steps give the 28th: 28 March is before 10 April, and 28 April is returned.
    QTest::newRow("monthly clamp sticks") << "Monthly" << at(2013, 1, 31, 9, 30) << at(2013, 4, 10, 0, 0)
                                          << at(2013, 4, 28, 9, 30);
    // The clamp carries into leap years: 28 February 2016 stays the 28th and is before 1 March
    // 2016, so the answer is 28 February 2017.
    QTest::newRow("yearly clamp sticks") << "Yearly" << at(2012, 2, 29, 8, 0) << at(2016, 3, 1, 0, 0)
                                         << at(2017, 2, 28, 8, 0);
    QTest::newRow("weekly a month behind, on its weekday") << "Weekly" << at(2024, 2, 5, 18, 0) << start
                                                           << at(2024, 3, 11, 18, 0);
    QTest::newRow("once does not recur") << "Once" << at(2024, 3, 4, 9, 0) << start << none;
    // Near the end of the representable range a step gives no date: the
    // search ends instead of stepping forever.
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() - 86400000, Qt::UTC);
    QVERIFY(last.addDays(-40).isValid() && !last.addMonths(1).isValid());
    // The first monthly step from 40 days back still lands before until. The next one would pass
    // the end of the range and gives no valid date, so the search returns no result instead of
    // looping.
    QTest::newRow("step past the end of the range") << "Monthly" << last.addDays(-40) << last << none;
}

// Same columns as above, but the expected value is the latest occurrence strictly before until.
// For Once it is the tail itself.
void TestReschedule::latestOccurrenceBefore_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QDateTime>("tail");
    QTest::addColumn<QDateTime>("until");
    QTest::addColumn<QDateTime>("expected");

    const QDateTime start = at(2024, 3, 7, 10, 16);
    QTest::newRow("daily, three days behind") << "Daily" << at(2024, 3, 4, 9, 0) << start << at(2024, 3, 7, 9, 0);
    // 11:00 on 7 March is after 10:16, so the latest one before until is 11:00 on 6 March.
    QTest::newRow("daily, due later today") << "Daily" << at(2024, 3, 4, 11, 0) << start << at(2024, 3, 6, 11, 0);
    QTest::newRow("weekly a month behind") << "Weekly" << at(2024, 2, 5, 18, 0) << start << at(2024, 3, 4, 18, 0);
    // The clamp persists: 28 February, then 28 March. 28 April is past 10 April, so 28 March is
    // the latest.
    QTest::newRow("monthly clamp sticks") << "Monthly" << at(2013, 1, 31, 9, 30) << at(2013, 4, 10, 0, 0)
                                          << at(2013, 3, 28, 9, 30);
    QTest::newRow("once is its own latest") << "Once" << at(2024, 3, 4, 9, 0) << start << at(2024, 3, 4, 9, 0);
    // A tail equal to until is not strictly before it, so there is no result.
    QTest::newRow("tail not before the end") << "Daily" << start << start << none;
    const QDateTime last = QDateTime::fromMSecsSinceEpoch(std::numeric_limits<qint64>::max() - 86400000, Qt::UTC);
    // The first monthly step from 20 days back already passes the end of the range, so the tail
    // itself is the latest occurrence.
    QTest::newRow("step past the end of the range") << "Monthly" << last.addDays(-20) << last << last.addDays(-20);
}

void TestReschedule::latestOccurrenceBefore()
{
    QFETCH(QString, type);
    QFETCH(QDateTime, tail);
    QFETCH(QDateTime, until);
    QFETCH(QDateTime, expected);
    QCOMPARE(ReminderSchedule::latestOccurrenceBefore(type, tail, until).value_or(QDateTime()), expected);
}

void TestReschedule::firstOccurrenceFrom()
{
    QFETCH(QString, type);
    QFETCH(QDateTime, tail);
    QFETCH(QDateTime, until);
    QFETCH(QDateTime, expected);
    QCOMPARE(ReminderSchedule::firstOccurrenceFrom(type, tail, until).value_or(QDateTime()), expected);
}

// One task with two Daily reminder rows. dismiss deletes the rows and then updates the task's
// Reminder flag in TaskMaster.
void TestReschedule::dismissIsOneTransaction()
{
    TestDatabase db;
    const qint64 task = db.addTask(QStringLiteral("call the bank"), QDate(2024, 3, 7), QStringLiteral("Work"),
                                   QStringLiteral("Not Started"), {}, QStringLiteral("On"));
    db.addReminder(task, QStringLiteral("Daily"), at(2024, 3, 7, 9, 0));
    db.addReminder(task, QStringLiteral("Daily"), at(2024, 3, 8, 9, 0));
    // The flag update fails after the delete has run.
    db.connection().execute(QStringLiteral("CREATE TRIGGER failing BEFORE UPDATE ON TaskMaster"
                                           " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // The trigger makes the flag update abort, so dismiss throws DbError after its delete has
    // already run.
    QVERIFY_THROWS_EXCEPTION(DbError, ReminderStore::dismiss(db.connection(), task));
    // Both rows are still there, so the delete was undone along with the failed update.
    QCOMPARE(db.count(QStringLiteral("ReminderMaster")), 2);

    db.connection().execute(QStringLiteral("DROP TRIGGER failing"));
    // With the trigger dropped, the same call removes every reminder row and turns the flag to
    // "Off".
    ReminderStore::dismiss(db.connection(), task);
    QCOMPARE(db.count(QStringLiteral("ReminderMaster")), 0);
    QCOMPARE(db.connection().query(QStringLiteral("SELECT Reminder FROM TaskMaster")).value(0, 0).toString(),
             QStringLiteral("Off"));
}

QTEST_MAIN(TestReschedule)
#include "tst_reschedule.moc"
