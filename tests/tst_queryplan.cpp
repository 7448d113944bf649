#include "TestDatabase.h"
#include "store/DateText.h"
#include "store/ReminderStore.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QTest>

namespace {

// SQLite's plan for the reminder tick's query over one minute, one line per step.
QStringList duePlan(Connection &connection)
{
    const QDateTime minute = DateText::wallClock(QDate(2024, 3, 7), QTime(9, 0));
    ReminderStore::ensureTables(connection);
    const ResultSet rs = connection.query(QStringLiteral("EXPLAIN QUERY PLAN ") + Sql::dueRemindersQuery,
                                          {DateText::toStored(minute), DateText::toStored(minute.addSecs(60))});
    QStringList steps;
    for (int r = 0; r < rs.rowCount(); ++r)
        steps << rs.value(r, QStringLiteral("detail")).toString();
    return steps;
}

// A step that reads the whole reminder table or the whole of one of its
// indexes ("SCAN ReminderMaster", "SCAN ReminderMaster USING INDEX ...").
bool scansReminders(const QStringList &plan)
{
    for (const QString &step : plan) {
        if (step.startsWith(QLatin1String("SCAN")) && step.contains(QLatin1String("ReminderMaster")))
            return true;
    }
    return false;
}

// A daily chain of ROWS reminders per task over TASKS tasks, at half hours
// of the working day; SAMEMINUTE puts every row into one minute instead.
void addReminders(TestDatabase &db, int tasks, int rows, bool sameMinute)
{
    Transaction transaction(db.connection());
    for (int t = 0; t < tasks; ++t) {
        const qint64 task = db.addTask(QStringLiteral("task %1").arg(t), QDate(2024, 6, 1),
                                       QStringLiteral("Work"), QStringLiteral("Not Started"), {},
                                       QStringLiteral("On"));
        const QTime at(8 + t % 10, (t % 2) * 30);
        for (int r = 0; r < rows; ++r) {
            const QDateTime due = sameMinute ? DateText::wallClock(QDate(2024, 3, 7), QTime(9, 0))
                                             : DateText::wallClock(QDate(2024, 1, 1).addDays(r), at);
            db.addReminder(task, QStringLiteral("Daily"), due);
        }
    }
    transaction.commit();
}

} // namespace

class TestQueryPlan : public QObject
{
    Q_OBJECT
private slots:
    void dueQuerySearchesIndex_data();
    void dueQuerySearchesIndex();
    void scanWithoutIndexIsSeen();
    void tasksReadTableOnce_data();
    void tasksReadTableOnce();
};

void TestQueryPlan::dueQuerySearchesIndex_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<bool>("sameMinute");
    QTest::addColumn<bool>("analyze");
    QTest::newRow("empty table") << 0 << false << false;
    QTest::newRow("a year of daily chains") << 20 << false << false;
    QTest::newRow("a year of daily chains, analyzed") << 20 << false << true;
    // Statistics that make the index look useless must not tip the plan into a scan.
    QTest::newRow("every row in one minute, analyzed") << 20 << true << true;
}

void TestQueryPlan::dueQuerySearchesIndex()
{
    QFETCH(int, tasks);
    QFETCH(bool, sameMinute);
    QFETCH(bool, analyze);
    TestDatabase db;
    addReminders(db, tasks, 365, sameMinute);
    if (analyze)
        db.connection().execute(QStringLiteral("ANALYZE"));

    const QStringList plan = duePlan(db.connection());
    QVERIFY2(!scansReminders(plan), qPrintable(plan.join(QLatin1String(" | "))));
    // One search of the index gives both the range and the order: no sort of
    // the found rows either. Whether a row is a snoozed copy, and whether its
    // task is completed, are looked up by key for each found row.
    QVERIFY2(plan.first().startsWith(QLatin1String("SEARCH ReminderMaster USING INDEX ReminderMaster_ReminderDateTime ")),
             qPrintable(plan.first()));
    for (const QString &step : plan.mid(1)) {
        QVERIFY2(step.startsWith(QLatin1String("CORRELATED SCALAR SUBQUERY"))
                     || (step.startsWith(QLatin1String("SEARCH ")) && step.contains(QLatin1String("USING INTEGER PRIMARY KEY"))),
                 qPrintable(plan.join(QLatin1String(" | "))));
    }
}

void TestQueryPlan::scanWithoutIndexIsSeen()
{
    TestDatabase db;
    addReminders(db, 2, 10, false);
    db.connection().execute(QStringLiteral("DROP INDEX ReminderMaster_ReminderDateTime"));
    const QStringList plan = duePlan(db.connection());
    QVERIFY2(scansReminders(plan), qPrintable(plan.join(QLatin1String(" | "))));
}

void TestQueryPlan::tasksReadTableOnce_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QVariantList>("params");
    QTest::newRow("task list") << Sql::taskListQuery << QVariantList{};
    QTest::newRow("export") << Sql::taskExportQuery << QVariantList{QDate(2024, 1, 1), QDate(2024, 12, 31)};
}

void TestQueryPlan::tasksReadTableOnce()
{
    // Reading many tasks goes through the task table as stored, not through
    // an index with one lookup per task, and looks up each task's category
    // and status by key.
    QFETCH(QString, sql);
    QFETCH(QVariantList, params);
    TestDatabase db;
    {
        Transaction transaction(db.connection());
        for (int t = 0; t < 200; ++t)
            db.addTask(QStringLiteral("task %1").arg(t), QDate(2024, 1, 1).addDays(t % 40));
        transaction.commit();
    }
    db.connection().execute(QStringLiteral("ANALYZE"));
    const ResultSet rs = db.connection().query(QStringLiteral("EXPLAIN QUERY PLAN ") + sql, params);
    QStringList plan;
    for (int r = 0; r < rs.rowCount(); ++r)
        plan << rs.value(r, QStringLiteral("detail")).toString();
    const QString steps = plan.join(QLatin1String(" | "));
    QVERIFY2(plan.contains(QStringLiteral("SCAN TaskMaster")), qPrintable(steps));
    QVERIFY2(plan.contains(QStringLiteral("SEARCH CategoryMaster USING INTEGER PRIMARY KEY (rowid=?)")), qPrintable(steps));
    QVERIFY2(plan.contains(QStringLiteral("SEARCH StatusMaster USING INTEGER PRIMARY KEY (rowid=?)")), qPrintable(steps));
}

QTEST_MAIN(TestQueryPlan)
#include "tst_queryplan.moc"
