/*
 * Tests the storage layer over SQLite through a fresh TestDatabase per test, which starts with no
 * tasks. Values go in only as bound parameters and must come back unchanged. Open and statement
 * errors surface as DbError carrying SQLite's primary code. A ResultSet holds every row it read,
 * so no statement or lock stays open once a query returns, and a copied result keeps its rows when
 * the original grows. The remaining tests cover transaction rollback, the registered ucase
 * function and the task list's joins.
 */
#include "TestDatabase.h"
#include "store/DateText.h"
#include "store/DbError.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QFile>
#include <QTest>
#include <limits>
#include <sqlite3.h>

class TestStore : public QObject
{
    Q_OBJECT
private slots:
    void textStoredIntact_data();
    void textStoredIntact();
    void keysIncrease();
    void datesReadBack();
    void openFailures_data();
    void openFailures();
    void oneStatementPerText();
    void resultsReadWhole();
    void resultsKeepEveryValue_data();
    void resultsKeepEveryValue();
    void resultsOfManyRows();
    void transactionRollsBack();
    void ucaseIsUnicode();
    void listSkipsTasksWithoutCategoryOrStatus();
};

// Texts that would break SQL assembled by pasting strings: quotes, a statement-ending injection,
// LIKE wildcards and a backslash, parameter markers such as ?1, :name and @p, number-sign date
// delimiters, and non-Latin and right-to-left scripts.
void TestStore::textStoredIntact_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("apostrophe") << "Mom's birthday";
    QTest::newRow("quotes") << "say \"hi\" '' done";
    QTest::newRow("sql") << "x'); DROP TABLE TaskMaster; --";
    QTest::newRow("wildcards") << "100% _done_ \\ back";
    QTest::newRow("number signs") << "#3/7/2024# ?1 :name @p";
    QTest::newRow("unicode") << QString::fromUtf8("Ärger über Straße – 日本語 ✓ 😀");
    QTest::newRow("right to left") << QString::fromUtf8("שלום עולם");
}

// Subject is written by addTask and Notes by a bound UPDATE. They are read back under names in
// other letter cases, so value() must match column names regardless of case. The final count of
// one shows the injection text ran as nothing but data.
void TestStore::textStoredIntact()
{
    QFETCH(QString, text);
    TestDatabase db;
    const qint64 id = db.addTask(text, QDate(2024, 3, 7));
    db.connection().execute(QStringLiteral("UPDATE TaskMaster SET Notes = ? WHERE TaskId = ?"), {text, id});
    const ResultSet rs = db.connection().query(QStringLiteral("SELECT Subject, Notes FROM TaskMaster WHERE TaskId = ?"), {id});
    QCOMPARE(rs.rowCount(), 1);
    QCOMPARE(rs.value(0, QStringLiteral("subject")).toString(), text);
    QCOMPARE(rs.value(0, QStringLiteral("NOTES")).toString(), text);
    QCOMPARE(db.count(QStringLiteral("TaskMaster")), 1);
}

// Checking second > first alone would also pass if SQLite reused keys. Deleting the newest row and
// adding another tells the two apart, because a plain rowid table would hand the deleted largest
// key out again.
void TestStore::keysIncrease()
{
    TestDatabase db;
    const qint64 first = db.addTask(QStringLiteral("one"), QDate(2024, 3, 7));
    const qint64 second = db.addTask(QStringLiteral("two"), QDate(2024, 3, 7));
    QVERIFY(second > first);
    // A deleted key is never given out again.
    db.connection().execute(QStringLiteral("DELETE FROM TaskMaster WHERE TaskId = ?"), {second});
    const qint64 third = db.addTask(QStringLiteral("three"), QDate(2024, 3, 7));
    QVERIFY(third > second);
}

// DueDate comes back from the detail query as stored text. It is parsed with parseStoredDate, and
// 31 December 2024 must show as 12/31/2024.
void TestStore::datesReadBack()
{
    TestDatabase db;
    const qint64 id = db.addTask(QStringLiteral("year end"), QDate(2024, 12, 31));
    const ResultSet rs = db.connection().query(Sql::taskDetailQuery, {id});
    const QDate due = DateText::parseStoredDate(rs.value(0, QStringLiteral("DueDate")).toString());
    QCOMPARE(due, QDate(2024, 12, 31));
    QCOMPARE(DateText::usText(due), QStringLiteral("12/31/2024"));

    // A reminder stored for 3/7/2024 8:30 AM is found by that minute.
    db.addReminder(id, QStringLiteral("Daily"), DateText::wallClock(QDate(2024, 3, 7), QTime(8, 30)));
    // The lookup binds the same wallClock value that addReminder was given, so exactly one row
    // back means both bindings turn into the same stored text.
    const ResultSet due830 = db.connection().query(
        QStringLiteral("SELECT ReminderId FROM ReminderMaster WHERE ReminderDateTime = ?"),
        {DateText::wallClock(QDate(2024, 3, 7), QTime(8, 30))});
    QCOMPARE(due830.rowCount(), 1);
}

// With create false the path stays absent, which must give SQLITE_CANTOPEN. A file of 4096 'x'
// bytes and a short CSV line both exist but are not databases, which must give SQLITE_NOTADB.
void TestStore::openFailures_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("create");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << QByteArray() << false << SQLITE_CANTOPEN;
    QTest::newRow("garbage file") << QByteArray(4096, 'x') << true << SQLITE_NOTADB;
    QTest::newRow("text file") << QByteArray("Due Date,Subject\r\n") << true << SQLITE_NOTADB;
}

void TestStore::openFailures()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, create);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TaskDetails.mdb"));
    if (create) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    // QFAIL runs only if open returned normally. A DbError goes to the catch, where its code and
    // non-empty description are checked.
    try {
        Connection::open(path);
        QFAIL("opening should fail");
    } catch (const DbError &error) {
        QCOMPARE(error.primaryCode(), code);
        QVERIFY(!error.description().isEmpty());
    }
    // Opening never creates the file.
    QCOMPARE(QFile::exists(path), create);
}

// A text with two statements must throw rather than run the first one alone, so StatusMaster keeps
// its 5 rows. Binding one value to a text with two markers must throw too, where SQLite on its own
// would leave the second marker NULL.
void TestStore::oneStatementPerText()
{
    TestDatabase db;
    QVERIFY_THROWS_EXCEPTION(DbError, db.connection().execute(
                                          QStringLiteral("DELETE FROM TaskMaster; DELETE FROM StatusMaster")));
    QCOMPARE(db.count(QStringLiteral("StatusMaster")), 5);
    QVERIFY_THROWS_EXCEPTION(DbError, db.connection().query(QStringLiteral("SELECT ? , ?"), {1}));
}

void TestStore::resultsReadWhole()
{
    TestDatabase db;
    for (int i = 0; i < 30; ++i)
        db.addTask(QStringLiteral("task %1").arg(i), QDate(2024, 3, 7));
    const ResultSet rs = db.connection().query(Sql::taskListQuery);
    QCOMPARE(rs.rowCount(), 30);
    QCOMPARE(rs.columnCount(), 6);
    // No statement is left open: another connection can write at once.
    Connection other = Connection::open(db.path());
    // execute returns the number of rows changed, 30 here. rs still reads task 29 afterwards
    // because its rows were copied out before the delete.
    QCOMPARE(other.execute(QStringLiteral("DELETE FROM TaskMaster")), 30);
    QCOMPARE(rs.value(29, 1).toString(), QStringLiteral("task 29"));

    // The statement kept for the text gives the rows as they are now, also
    // after another connection changed the schema; the earlier result stays.
    other.execute(QStringLiteral("CREATE INDEX TaskMaster_Subject ON TaskMaster (Subject)"));
    // A single new task after the delete makes the fresh result exactly one row, which sets it
    // apart from the 30 rows rs still holds.
    db.addTask(QStringLiteral("later"), QDate(2024, 3, 8));
    const ResultSet again = db.connection().query(Sql::taskListQuery);
    QCOMPARE(again.rowCount(), 1);
    QCOMPARE(again.value(0, 1).toString(), QStringLiteral("later"));
    QCOMPARE(rs.rowCount(), 30);

    // A read that fails half-way holds no lock either, and fails alike again.
    const QString failing = QStringLiteral("SELECT CASE WHEN TaskId > ? THEN abs(-9223372036854775807 - 1) END"
                                           " FROM TaskMaster");
    for (int i = 0; i < 30; ++i)
        db.addTask(QStringLiteral("more %1").arg(i), QDate(2024, 3, 9));
    for (int attempt = 0; attempt < 2; ++attempt) {
        QVERIFY_THROWS_EXCEPTION(DbError, db.connection().query(failing, {again.value(0, 5).toLongLong() + 5}));
        // The other connection must change all 31 rows (the later task plus the thirty more) after
        // each failed read, which shows the failure left no lock behind.
        QCOMPARE(other.execute(QStringLiteral("UPDATE TaskMaster SET Notes = ?"), {attempt}), 31);
    }
}

// Integers sit on both sides of ±2^60 (1152921504606846975 is 2^60 − 1) and at the 64-bit limits,
// and each must come back as that exact qint64. The smallest is written as a subtraction because
// the literal 9223372036854775808 does not fit and SQLite would read it as a real.
// hex(zeroblob(40000)) turns each zero byte into "00", giving 80000 '0' characters.
void TestStore::resultsKeepEveryValue_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("null") << "NULL" << QVariant();
    QTest::newRow("small integer") << "42" << QVariant(qint64(42));
    QTest::newRow("negative integer") << "-7" << QVariant(qint64(-7));
    QTest::newRow("largest kept in the cell") << "1152921504606846975" << QVariant(qint64(1152921504606846975));
    QTest::newRow("smallest kept in the cell") << "-1152921504606846976" << QVariant(qint64(-1152921504606846976));
    QTest::newRow("one past the cell") << "1152921504606846976" << QVariant(qint64(1152921504606846976));
    QTest::newRow("one below the cell") << "-1152921504606846977" << QVariant(qint64(-1152921504606846977));
    QTest::newRow("largest integer") << "9223372036854775807" << QVariant(std::numeric_limits<qint64>::max());
    QTest::newRow("smallest integer") << "-9223372036854775807 - 1" << QVariant(std::numeric_limits<qint64>::min());
    QTest::newRow("real") << "2.5" << QVariant(2.5);
    QTest::newRow("large real") << "1e308" << QVariant(1e308);
    QTest::newRow("empty text") << "''" << QVariant(QString(""));
    QTest::newRow("text") << "'Müller – 日本'" << QVariant(QStringLiteral("Müller – 日本"));
    QTest::newRow("text longer than a block") << "hex(zeroblob(40000))" << QVariant(QString(80000, u'0'));
    QTest::newRow("empty blob") << "X''" << QVariant(QByteArray());
    QTest::newRow("blob with zero bytes") << "X'00FF00'" << QVariant(QByteArray("\0\xff\0", 3));
    QTest::newRow("blob longer than a block") << "zeroblob(70000)" << QVariant(QByteArray(70000, '\0'));
}

// Each value appears twice per row, between literal texts, over three rows. Columns 1 and 3 are
// checked for type, value, nullness and text-ness, and utf8 must still read the neighbouring texts
// in columns 0 and 2 as their raw bytes.
void TestStore::resultsKeepEveryValue()
{
    QFETCH(QString, expression);
    QFETCH(QVariant, expected);
    TestDatabase db;
    // Beside texts before and after it, over rows that repeat it.
    const ResultSet rs = db.connection().query(
        QStringLiteral("WITH n(i) AS (VALUES (1), (2), (3)) SELECT 'before', %1, 'after', %1 FROM n").arg(expression));
    QCOMPARE(rs.rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        for (const int column : {1, 3}) {
            const QVariant got = rs.value(row, column);
            QCOMPARE(got.typeId(), expected.typeId());
            QCOMPARE(got, expected);
            QCOMPARE(rs.isNull(row, column), expected.isNull());
            QCOMPARE(rs.isText(row, column), expected.typeId() == QMetaType::QString);
        }
        QCOMPARE(rs.utf8(row, 0), QByteArrayView("before"));
        QCOMPARE(rs.utf8(row, 2), QByteArrayView("after"));
    }
}

void TestStore::resultsOfManyRows()
{
    TestDatabase db;
    // Texts that repeat in their column, in the next column, and not at
    // all; integers on both sides of what a cell holds; across many blocks.
    const int rows = 20000;
    ResultSet rs = db.connection().query(
        QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?)"
                       " SELECT i, 'day ' || (i / 7), CASE WHEN i % 3 THEN 'x' || (i % 2) END,"
                       " 'day ' || (i / 7 + 1), 'row ' || i, i * 400000000000000 FROM n"),
        {rows});
    QCOMPARE(rs.rowCount(), rows);
    // Row r holds i = r + 1. For the last row, i = 20000 gives "day 2857", "x0" (20000 % 3 is 2,
    // so the CASE is not NULL), "day 2858", "row 20000" and 8,000,000,000,000,000,000, which still
    // fits in a qint64.
    const auto check = [](const ResultSet &result, int count) {
        for (int r = 0; r < count; ++r) {
            const qint64 i = r + 1;
            QCOMPARE(result.value(r, 0).toLongLong(), i);
            QCOMPARE(result.utf8(r, 1), QByteArray("day " + QByteArray::number(i / 7)));
            QCOMPARE(result.isNull(r, 2), i % 3 == 0);
            if (i % 3)
                QCOMPARE(result.value(r, 2).toString(), QStringLiteral("x%1").arg(i % 2));
            QCOMPARE(result.utf8(r, 3), QByteArray("day " + QByteArray::number(i / 7 + 1)));
            QCOMPARE(result.utf8(r, 4), QByteArray("row " + QByteArray::number(i)));
            QCOMPARE(result.value(r, 5).toLongLong(), i * 400000000000000);
        }
    };
    check(rs, rows);

    // A copy shares the rows; a row added to one leaves the other as it was.
    const ResultSet copy = rs;
    // Six appendText calls add one row of six text cells, one per column.
    for (int c = 0; c < 6; ++c)
        rs.appendText("day 0");
    QCOMPARE(rs.rowCount(), rows + 1);
    QCOMPARE(copy.rowCount(), rows);
    check(copy, rows);
    // Growing rs must leave its existing rows readable and unchanged.
    check(rs, rows);
    for (int c = 0; c < 6; ++c)
        QCOMPARE(rs.value(rows, c).toString(), QStringLiteral("day 0"));
}

// Leaving the first block without commit() must undo the insert when the Transaction is destroyed.
// The second block shows that commit() keeps it.
void TestStore::transactionRollsBack()
{
    TestDatabase db;
    {
        Transaction transaction(db.connection());
        db.addTask(QStringLiteral("half"), QDate(2024, 3, 7));
    }
    QCOMPARE(db.count(QStringLiteral("TaskMaster")), 0);
    {
        Transaction transaction(db.connection());
        db.addTask(QStringLiteral("whole"), QDate(2024, 3, 7));
        transaction.commit();
    }
    QCOMPARE(db.count(QStringLiteral("TaskMaster")), 1);
}

// ucase must apply full Unicode case mapping, which turns ß into SS, where SQLite's built-in
// upper() changes only ASCII letters. It must also pass NULL through.
void TestStore::ucaseIsUnicode()
{
    TestDatabase db;
    const ResultSet rs = db.connection().query(QStringLiteral("SELECT ucase(?), ucase(NULL)"),
                                               {QString::fromUtf8("straße ärger")});
    QCOMPARE(rs.value(0, 0).toString(), QString::fromUtf8("STRASSE ÄRGER"));
    QVERIFY(rs.value(0, 1).isNull());
}

// A category or status key of 999, which the test expects to match no row, makes the inner-joined
// list drop that task. The count afterwards shows that all three tasks still exist.
void TestStore::listSkipsTasksWithoutCategoryOrStatus()
{
    TestDatabase db;
    db.addTask(QStringLiteral("listed"), QDate(2024, 3, 8));
    const qint64 orphanCategory = db.addTask(QStringLiteral("no category"), QDate(2024, 3, 7));
    const qint64 orphanStatus = db.addTask(QStringLiteral("no status"), QDate(2024, 3, 7));
    db.connection().execute(QStringLiteral("UPDATE TaskMaster SET CategoryId = 999 WHERE TaskId = ?"), {orphanCategory});
    db.connection().execute(QStringLiteral("UPDATE TaskMaster SET StatusId = 999 WHERE TaskId = ?"), {orphanStatus});
    const ResultSet rs = db.connection().query(Sql::taskListQuery);
    QCOMPARE(rs.rowCount(), 1);
    QCOMPARE(rs.value(0, 1).toString(), QStringLiteral("listed"));
    QCOMPARE(db.count(QStringLiteral("TaskMaster")), 3);
}

// The tests create no widgets, so a QCoreApplication is enough to run them.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"
