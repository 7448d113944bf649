#include "MainWindowFixture.h"
#include "platform/PictureButton.h"

#include <QLineEdit>
#include <sqlite3.h>

namespace {

const QDate today(2024, 3, 7);

// Tasks "t1" .. "tN", due on following days, each with two reminder rows.
void addTasks(TestDatabase &db, int count)
{
    for (int i = 1; i <= count; ++i) {
        const qint64 id = db.addTask(QStringLiteral("t%1").arg(i), today.addDays(i), QStringLiteral("Work"),
                                     QStringLiteral("Not Started"), today, QStringLiteral("On"));
        db.addReminder(id, QStringLiteral("Daily"), DateText::wallClock(today.addDays(i), QTime(9, 0)));
        db.addReminder(id, QStringLiteral("Daily"), DateText::wallClock(today.addDays(i), QTime(9, 15)));
    }
}

QStringList storedSubjects(Connection &db)
{
    const ResultSet rs = db.query(QStringLiteral("SELECT Subject FROM TaskMaster ORDER BY TaskId"));
    QStringList subjects;
    for (int r = 0; r < rs.rowCount(); ++r)
        subjects << rs.value(r, 0).toString();
    return subjects;
}

// The subjects of the tasks that still have reminder rows.
QStringList subjectsWithReminders(Connection &db)
{
    const ResultSet rs = db.query(QStringLiteral(
        "SELECT DISTINCT t.Subject FROM ReminderMaster r JOIN TaskMaster t ON t.TaskId = r.TaskId ORDER BY t.TaskId"));
    QStringList subjects;
    for (int r = 0; r < rs.rowCount(); ++r)
        subjects << rs.value(r, 0).toString();
    return subjects;
}

} // namespace

class TestDelete : public QObject
{
    Q_OBJECT
private slots:
    void deleteSelected_data();
    void deleteSelected();
    void deletesAllOrNothing();
};

void TestDelete::deleteSelected_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("start"); // 0: nothing selected
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("keylessRow"); // a row inside the block that shows no key; 0: none
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<bool>("refused");

    QTest::newRow("one row") << 5 << 2 << 2 << 0 << QStringList{"t2"} << false;
    QTest::newRow("three downwards") << 5 << 2 << 4 << 0 << QStringList{"t2", "t3", "t4"} << false;
    QTest::newRow("three upwards") << 5 << 4 << 2 << 0 << QStringList{"t2", "t3", "t4"} << false;
    QTest::newRow("empty rows after") << 5 << 4 << 8 << 0 << QStringList{"t4", "t5"} << false;
    QTest::newRow("empty rows before") << 5 << 8 << 4 << 0 << QStringList{"t4", "t5"} << false;
    QTest::newRow("empty row between") << 5 << 2 << 4 << 3 << QStringList{"t2", "t4"} << false;
    QTest::newRow("whole grid") << 5 << 1 << 19 << 0 << QStringList{"t1", "t2", "t3", "t4", "t5"} << false;
    QTest::newRow("only empty rows") << 5 << 7 << 9 << 0 << QStringList() << true;
    QTest::newRow("nothing selected") << 5 << 0 << 0 << 0 << QStringList() << false;
    QTest::newRow("no task at all") << 0 << 3 << 3 << 0 << QStringList() << false;
}

void TestDelete::deleteSelected()
{
    QFETCH(int, tasks);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, keylessRow);
    QFETCH(QStringList, deleted);
    QFETCH(bool, refused);

    MainWindowFixture f;
    addTasks(f.db, tasks);
    QVERIFY(f.load());
    if (start > 0)
        f.selectRows(start, end);
    if (keylessRow > 0)
        f.grid()->setTextMatrix(keylessRow, 5, QString());
    f.window.txtSubject->setText(QStringLiteral("being typed"));
    QStringList remaining = storedSubjects(f.db.connection());
    for (const QString &subject : deleted)
        remaining.removeOne(subject);

    f.window.btnDeleteTask->click();

    QCOMPARE(storedSubjects(f.db.connection()), remaining);
    QCOMPARE(subjectsWithReminders(f.db.connection()), remaining);
    QCOMPARE(f.db.count(QStringLiteral("ReminderMaster")), 2 * int(remaining.size()));
    if (refused) {
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        QCOMPARE(f.t.dialogs.lastText(), QStringLiteral("Please select atleast one task to delete"));
        QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Error!"));
    } else {
        QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));
    }
    QCOMPARE(f.gridSubjects(), remaining);
    QCOMPARE(f.window.txtSubject->text(), QString());
    QCOMPARE(f.window.hidTaskId->text(), QString());
}

void TestDelete::deletesAllOrNothing()
{
    MainWindowFixture f;
    addTasks(f.db, 3);
    QVERIFY(f.load());
    f.selectRows(1, 2);
    f.db.connection().execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE DELETE ON ReminderMaster BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    f.window.btnDeleteTask->click();

    // An unexpected error: reported, the program ends, and no task went without its reminders.
    QCOMPARE(f.t.endRequests, 1);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QVERIFY2(f.t.dialogs.lastText().endsWith(QLatin1String(": refused")), qPrintable(f.t.dialogs.lastText()));
    QCOMPARE(storedSubjects(f.db.connection()), (QStringList{"t1", "t2", "t3"}));
    QCOMPARE(f.db.count(QStringLiteral("ReminderMaster")), 6);
    QCOMPARE(sqlite3_get_autocommit(f.window.MainConnection.handle()), 1);
}

QTEST_MAIN(TestDelete)
#include "tst_delete.moc"
