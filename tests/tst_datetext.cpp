/*
 * Table-driven tests for DateText and DateLabel. They cover US display text, the stored
 * "yyyy-MM-dd HH:mm:ss" form in both directions, stored texts that parsing must refuse, reminder
 * time text, and long date labels with ordinal suffixes. Each _data slot builds rows that the slot
 * of the same name fetches by column name.
 */
#include "app/DateLabel.h"
#include "store/DateText.h"

#include <QTest>

class TestDateText : public QObject
{
    Q_OBJECT
private slots:
    void usText_data();
    void usText();
    void storedRoundTrip_data();
    void storedRoundTrip();
    void parseRejects_data();
    void parseRejects();
    void reminderTimeText_data();
    void reminderTimeText();
    void dateLabel_data();
    void dateLabel();
};

void TestDateText::usText_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("text");
    using DateText::wallClock;
    // A value at exactly midnight prints as the date alone; one second later the time appears, as
    // the last row shows. Month and day have no leading zero.
    QTest::newRow("short date") << wallClock(QDate(2024, 3, 7)) << "3/7/2024";
    QTest::newRow("month before day") << wallClock(QDate(2024, 12, 31)) << "12/31/2024";
    // Twelve-hour clock: hour 0 prints as 12 AM and hour 12 as 12 PM. The hour has no leading
    // zero, while minutes and seconds keep two digits.
    QTest::newRow("morning") << wallClock(QDate(2024, 3, 7), QTime(8, 30)) << "3/7/2024 8:30:00 AM";
    QTest::newRow("noon") << wallClock(QDate(2024, 3, 7), QTime(12, 0)) << "3/7/2024 12:00:00 PM";
    QTest::newRow("after midnight") << wallClock(QDate(2024, 3, 7), QTime(0, 5, 9)) << "3/7/2024 12:05:09 AM";
    QTest::newRow("evening") << wallClock(QDate(2024, 3, 7), QTime(23, 59, 59)) << "3/7/2024 11:59:59 PM";
    QTest::newRow("one second past midnight") << wallClock(QDate(2024, 1, 1), QTime(0, 0, 1)) << "1/1/2024 12:00:01 AM";
}

void TestDateText::usText()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, text);
    QCOMPARE(DateText::usText(value), text);
}

void TestDateText::storedRoundTrip_data()
{
    QTest::addColumn<QDateTime>("value");
    QTest::addColumn<QString>("stored");
    using DateText::wallClock;
    // A plain date is stored with a midnight time.
    QTest::newRow("date") << wallClock(QDate(2024, 12, 31)) << "2024-12-31 00:00:00";
    QTest::newRow("date and time") << wallClock(QDate(2024, 3, 7), QTime(8, 30)) << "2024-03-07 08:30:00";
    QTest::newRow("leap day") << wallClock(QDate(2012, 2, 29), QTime(23, 59, 59)) << "2012-02-29 23:59:59";
    // Years below 1000 are padded to four digits.
    QTest::newRow("early year") << wallClock(QDate(999, 1, 2)) << "0999-01-02 00:00:00";
}

void TestDateText::storedRoundTrip()
{
    QFETCH(QDateTime, value);
    QFETCH(QString, stored);
    // Each row is checked both ways: the value writes to the stored text, and that text parses
    // back to the same value.
    QCOMPARE(DateText::toStored(value), stored);
    QCOMPARE(DateText::parseStored(stored), value);
}

void TestDateText::parseRejects_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    // Only the stored form parses; the display form is refused.
    QTest::newRow("us form") << "3/7/2024";
    QTest::newRow("month 13") << "2024-13-01 00:00:00";
    // An impossible day is refused rather than rolled over into March.
    QTest::newRow("february 30") << "2024-02-30 00:00:00";
    QTest::newRow("hour 24") << "2024-02-01 24:00:00";
    QTest::newRow("letters") << "2024-0a-01 00:00:00";
    // A non-digit must not pass as a year before 1.
    QTest::newRow("letter in the year") << "99B9-12-31 23:59:59";
    QTest::newRow("letter in the year of a date") << "20X4-03-07";
    QTest::newRow("wrong separator") << "2024/03/01 00:00:00";
    QTest::newRow("wrong second separator") << "2024-03/07 08:30:00";
    // Each separator between the date and the time and inside the time.
    QTest::newRow("T between date and time") << "2024-03-07T08:30:00";
    QTest::newRow("dots in the time") << "2024-03-07 08.30.00";
    QTest::newRow("dot before the seconds") << "2024-03-07 08:30.00";
}

void TestDateText::parseRejects()
{
    QFETCH(QString, text);
    // Refusal shows as an invalid QDateTime, not as an error code.
    QVERIFY(!DateText::parseStored(text).isValid());
}

void TestDateText::reminderTimeText_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("text");
    // Unlike usText, reminder text drops the seconds.
    QTest::newRow("half past midnight") << QTime(0, 30) << "12:30 AM";
    QTest::newRow("morning") << QTime(8, 30) << "8:30 AM";
    QTest::newRow("noon") << QTime(12, 0) << "12:00 PM";
    QTest::newRow("afternoon") << QTime(14, 15) << "2:15 PM";
    QTest::newRow("late") << QTime(23, 30) << "11:30 PM";
}

void TestDateText::reminderTimeText()
{
    QFETCH(QTime, time);
    QFETCH(QString, text);
    QCOMPARE(DateText::reminderTimeText(time), text);
}

void TestDateText::dateLabel_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("text");
    // Parallel arrays, so both must hold the same count. 11, 12 and 13 take "th" even though they
    // end in 1, 2 and 3, while 21, 22, 23 and 31 take st, nd and rd. Each row is named by its
    // expected text.
    const int days[] = {1, 2, 3, 4, 11, 12, 13, 21, 22, 23, 31};
    const char *texts[] = {"1st January 2024", "2nd January 2024", "3rd January 2024", "4th January 2024",
                           "11th January 2024", "12th January 2024", "13th January 2024", "21st January 2024",
                           "22nd January 2024", "23rd January 2024", "31st January 2024"};
    for (size_t i = 0; i < std::size(days); ++i)
        QTest::newRow(texts[i]) << QDate(2024, 1, days[i]) << QString::fromLatin1(texts[i]);
    QTest::newRow("march") << QDate(2024, 3, 22) << "22nd March 2024";
    QTest::newRow("may") << QDate(2024, 5, 13) << "13th May 2024";
    QTest::newRow("december") << QDate(2026, 12, 12) << "12th December 2026";
}

void TestDateText::dateLabel()
{
    QFETCH(QDate, date);
    QFETCH(QString, text);
    QCOMPARE(DateLabel::text(date), text);
}

QTEST_GUILESS_MAIN(TestDateText)
#include "tst_datetext.moc"
