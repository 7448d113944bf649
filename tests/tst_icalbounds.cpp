/*
 * Checks the limits placed on iCalendar text before libical reads it: how deep components may
 * nest, how long a line may be and how many bytes one import reads. The line cases count the BEGIN
 * lines libical's own reading gives for unusual texts and require the lines checked to agree with
 * them. Each import case is run twice, once through the file reader and once on the whole buffer,
 * and both runs must give the same outcome string and the same number of stored tasks. The sync
 * cases set CalendarBounds::refusal beside VtodoFields::firstVtodo, one case builds a very deep
 * tree directly in libical, and the last cases feed files, FIFOs and /dev/zero of set sizes to the
 * importer.
 */
#include "IcalTexts.h"
#include "LibicalLines.h"
#include "TestDatabase.h"
#include "ical/CalendarBounds.h"
#include "ical/IcalPtr.h"
#include "ical/IcsImport.h"
#include "ical/VtodoFields.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using IcalTexts::calendarOf;
using IcalTexts::vtodo;

namespace {

// One mebibyte, 1,048,576 bytes: the 1 MB line bound and the 64 MB import limit in the expected
// texts are counted in these units.
constexpr qsizetype mib = 1024 * 1024;

// N components, each inside the one before, and their ENDs.
QByteArray nested(int n)
{
    // All N BEGIN lines come first and then all N ENDs, so the nesting is N levels deep; nested(3)
    // is 33 bytes of BEGINs followed by 27 bytes of ENDs.
    return QByteArray("BEGIN:X-A\r\n").repeated(n) + QByteArray("END:X-A\r\n").repeated(n);
}

// A DESCRIPTION line of LENGTH bytes without its line break, folded every
// 74 bytes when asked.
QByteArray description(qsizetype length, bool folded)
{
    // LENGTH counts the 12 bytes of the name and colon, so it must be at least 12;
    // description(mib, false) gives a line of exactly 1,048,576 bytes before its CR LF, which the
    // import still accepts.
    QByteArray line = "DESCRIPTION:" + QByteArray(length - 12, 'x');
    if (folded) {
        QByteArray out;
        // Each fold puts CR LF and a space before the next 74-byte piece, so a 200-byte line
        // becomes pieces of 74, 74 and 52 bytes with two folds, while its unfolded length stays
        // LENGTH.
        for (qsizetype at = 0; at < line.size(); at += 74)
            out += (at == 0 ? QByteArray() : QByteArray("\r\n ")) + line.mid(at, 74);
        line = out;
    }
    return line + "\r\n";
}

const QByteArray due("DUE;VALUE=DATE:20240101\r\n");
// The well-formed neighbour in most cases: it is expected to be added beside the deep or long
// task, so one bad task does not cost the rest of the file.
const QByteArray goodTask = vtodo("good", due);

// The counts and reasons of an import, or its refusal.
QString outcome(const std::function<IcsImport::Result()> &import)
{
    try {
        const IcsImport::Result r = import();
        // Counts and refusals end up in one string, so a single expected column can describe
        // either; the reasons appear in the Result's order, joined with a bar.
        return QStringLiteral("%1 added, %2 skipped, %3 others: %4")
            .arg(r.added)
            .arg(r.skipped)
            .arg(r.otherComponents)
            .arg(r.reasons.join(QLatin1Char('|')));
    } catch (const IcsError &error) {
        // A thrown IcsError stands for the whole import being refused, and the callers then expect
        // no stored task.
        return QStringLiteral("refused: ") + error.reason();
    }
}

} // namespace

// Each slot is run once per row that its _data slot adds, and it fetches that row's columns by
// name.
class TestIcalBounds : public QObject
{
    Q_OBJECT

private slots:
    void linesReadAsLibicalReadsThem_data();
    void linesReadAsLibicalReadsThem();
    void importLeavesAsideWhatGoesBeyond_data();
    void importLeavesAsideWhatGoesBeyond();
    void syncReaderRefusesWhatGoesBeyond_data();
    void syncReaderRefusesWhatGoesBeyond();
    void componentErrorFoundInDeepTree();
    void importReadsAtMostTheSizeLimit_data();
    void importReadsAtMostTheSizeLimit();
};

// The lines the bounds are checked on are the lines libical reads, also
// where its reading is unusual; and libical given the lines by Dayloom's
// source parses what it parses from the string.
void TestIcalBounds::linesReadAsLibicalReadsThem_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("begins"); // as libical reads them

    // VCALENDAR and the VTODO make two BEGINs.
    QTest::newRow("a plain calendar") << calendarOf(goodTask) << 2;
    QTest::newRow("LF only, lower case, byte order mark, no final break")
        << QByteArray("\xEF\xBB\xBF" "begin:vcalendar\nbegin:vtodo\nuid:a\nend:vtodo\nend:vcalendar") << 2;
    QTest::newRow("folded inside BEGIN, by a space and by a tab")
        << QByteArray("BEG\r\n IN:VCALENDAR\r\nB\n\tEGIN:X-A\r\nEND:X-A\r\nEND:VCALENDAR\r\n") << 2;
    QTest::newRow("blanks and a parameter before the colon")
        << QByteArray("BEGIN \t:X-A\r\nbegin;x=1:X-B\r\nBEGIN X:X-C\r\nEND ;x=\"1\":X-B\r\nEND\v:X-A\r\n") << 2;
    // nested(3) with every CR LF turned into a lone CR still gives three BEGINs, so each lone CR
    // counts as a line end.
    QTest::newRow("lone CRs only") << QByteArray(nested(3)).replace("\r\n", "\r") << 3;
    // After the LF, the 4 bytes of "X-A:", 74 y's and the Z make 79 bytes, so the piece ends just
    // before BEGIN:X-C and that BEGIN is read as a line of its own: VCALENDAR and X-C make two.
    QTest::newRow("after the last LF, a piece over 79 bytes ends at byte 79")
        << QByteArray("BEGIN:VCALENDAR\nX-A:" + QByteArray(74, 'y') + "ZBEGIN:X-C\rEND:X-C\rEND:VCALENDAR\r")
        << 2;
    // With no CR after the last LF, BEGIN:X-A and its 200 y's stay a single line, still read as
    // one BEGIN.
    QTest::newRow("after the last LF, no CR: one line") << QByteArray("X:1\nBEGIN:X-A" + QByteArray(200, 'y'))
                                                           << 1;
    QTest::newRow("an empty line folds nothing, a CR LF alone does")
        << QByteArray("X:1\n\n BEGIN:X-A\n\r\n BEGIN:X-B\r\n") << 1;
    QTest::newRow("a CR before each fold goes with it")
        << QByteArray("BEG\r\r\r\n \n \n IN:X-A\r\nX:1\r\n") << 1;
    // Nothing after the NUL is read, so BEGIN:X-B is not counted.
    QTest::newRow("a NUL ends the text") << QByteArray("BEGIN:X-A\r\n") + '\0' + "BEGIN:X-B\r\n" << 1;
    // A physical line of 304 bytes and a continuation of 171 are not split into extra lines: X-A
    // is the only BEGIN.
    QTest::newRow("physical lines over 79 bytes") << "BEGIN:X-A\r\nX-B:" + QByteArray(300, 'z') + "\r\n "
                                                         + QByteArray(170, 'z') + "\r\nEND:X-A\r\n"
                                                  << 1;
}

void TestIcalBounds::linesReadAsLibicalReadsThem()
{
    QFETCH(QByteArray, text);
    QFETCH(int, begins);

    // The count comes from libical's lines alone; agree and parsedAlike are then required on the
    // same text.
    const QList<LibicalLines::Line> theirs = LibicalLines::ofLibical(text);
    QCOMPARE(std::count_if(theirs.cbegin(), theirs.cend(),
                           [](const LibicalLines::Line &l) { return l.kind == ContentLines::Kind::Begin; }),
             begins);
    QVERIFY(LibicalLines::agree(text));
    QVERIFY(LibicalLines::parsedAlike(text));
}

void TestIcalBounds::importLeavesAsideWhatGoesBeyond_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("outcome");

    const QString nestReason = "the VTODO on line 4: its components nest more than 16 levels deep";
    // The deep VTODO is skipped and the good task after it is still added, even with 500,000
    // levels inside the first.
    QTest::newRow("500,000 nested in one VTODO of two")
        << calendarOf(vtodo("deep", due + nested(500000)) + goodTask)
        << "1 added, 1 skipped, 0 others: " + nestReason;
    // VCALENDAR, VTODO and 14 more make 16.
    QTest::newRow("nested to the limit") << calendarOf(vtodo("deep", due + nested(14)) + goodTask)
                                         << "2 added, 0 skipped, 0 others: ";
    // nested(15) adds a 17th level, one more than the 16 allowed, and gives the same reason as
    // 500,000 levels.
    QTest::newRow("one level past the limit") << calendarOf(vtodo("deep", due + nested(15)) + goodTask)
                                              << "1 added, 1 skipped, 0 others: " + nestReason;
    // The same depth must be found when every line break is a lone CR.
    QTest::newRow("past the limit, with lone CRs for line breaks")
        << calendarOf(vtodo("deep", due + nested(500000)) + goodTask).replace("\r\n", "\r")
        << "1 added, 1 skipped, 0 others: " + nestReason;
    // Five BEGINs in each of three spellings add 15 levels, closed by 15 ENDs, for a depth of 17;
    // the task is skipped only if every spelling counts as a BEGIN.
    QTest::newRow("past the limit, BEGIN folded, in lower case, with blanks and parameters")
        << calendarOf(vtodo("deep", due + QByteArray("BEG\r\n IN:X-A\r\n").repeated(5)
                                        + QByteArray("begin :x-a\r\n").repeated(5)
                                        + QByteArray("Begin;X=1:X-A\r\n").repeated(5)
                                        + QByteArray("END:X-A\r\n").repeated(15))
                      + goodTask)
        << "1 added, 1 skipped, 0 others: " + nestReason;
    // A VEVENT is counted among the other components and not as skipped, whatever its depth, and
    // the task after it is still added.
    QTest::newRow("past the limit in an event, left as events are")
        << calendarOf("BEGIN:VEVENT\r\n" + nested(500000) + "END:VEVENT\r\n" + goodTask)
        << "1 added, 0 skipped, 1 others: ";
    // With no ENDs and no closing VCALENDAR the whole import is refused, and the reason gives both
    // the missing close and the depth.
    QTest::newRow("past the limit and never closed")
        << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\n") + "BEGIN:VTODO\r\n"
               + QByteArray("BEGIN:X-A\r\n").repeated(500000)
        << "refused: The VTODO on line 4 is never closed, and its components nest more than 16 levels deep.";

    // The task's line 8 is its DESCRIPTION.
    const QString longReason = "the VTODO on line 4: its line 8 is longer than 1 MB";
    // Each length is tried unfolded and folded, and both give the same outcome, since the bound
    // applies to the unfolded line.
    for (const bool folded : {false, true}) {
        const char *how = folded ? "folded" : "unfolded";
        QTest::addRow("a line of 1 MB, %s", how)
            << calendarOf(vtodo("long", due + description(mib, folded)) + goodTask)
            << "2 added, 0 skipped, 0 others: ";
        QTest::addRow("a line of 1 MB and a byte, %s", how)
            << calendarOf(vtodo("long", due + description(mib + 1, folded)) + goodTask)
            << "1 added, 1 skipped, 0 others: " + longReason;
    }
    // 16 MiB on one line gives the same reason as a single byte over the bound.
    QTest::newRow("16 MB on one line") << calendarOf(vtodo("long", due + description(16 * mib, false)) + goodTask)
                                       << "1 added, 1 skipped, 0 others: " + longReason;
    // libical's own source looked for the next LF, to the end of the text,
    // at every line.
    QTest::newRow("a task and 4 MB of empty lines ending in CRs alone")
        << QByteArray(calendarOf(goodTask)).replace("\r\n", "\r") + QByteArray(4 * mib, '\r')
        << "1 added, 0 skipped, 0 others: ";
    // A long line outside any VTODO cannot be left aside with a task, so the whole import is
    // refused; the line number counts from the start of the file.
    QTest::newRow("a long line in the calendar's own properties")
        << "BEGIN:VCALENDAR\r\n" + description(mib + 1, true) + goodTask + "END:VCALENDAR\r\n"
        << "refused: Line 2 is longer than 1 MB, the longest line Dayloom reads.";
}

// Through the file reader the command line and the Tools window use, and
// read whole: the same either way.
void TestIcalBounds::importLeavesAsideWhatGoesBeyond()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, outcome);

    // The bytes go to a temporary file so that runFile reads them from disk, and the write must
    // take every byte.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bounds.ics"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();

    // Each run gets an empty database of its own, so the two task counts are checked separately.
    TestDatabase byFile;
    QCOMPARE(::outcome([&] { return IcsImport::runFile(byFile.connection(), path); }), outcome);
    TestDatabase whole;
    QCOMPARE(::outcome([&] { return IcsImport::run(whole.connection(), bytes, IcsImport::Reading::Whole); }),
             outcome);
    // The expected added count is the first character of the expected text, which holds for the
    // single-digit counts in these rows; a refusal stores nothing.
    const int added = outcome.startsWith(QLatin1String("refused")) ? 0 : outcome.left(1).toInt();
    QCOMPARE(byFile.count(QStringLiteral("TaskMaster")), added);
    QCOMPARE(whole.count(QStringLiteral("TaskMaster")), added);
}

// The sync reads each server object through the same reader: one that goes
// beyond the bounds is left unread, as a damaged one is. A task it finds is
// in a calendar libical can print back, as the sync writes a merge.
void TestIcalBounds::syncReaderRefusesWhatGoesBeyond_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("refusal"); // empty: read
    QTest::addColumn<bool>("task");

    QTest::newRow("500,000 nested") << calendarOf(vtodo("deep", due + nested(500000)))
                                    << "The VTODO on line 4: its components nest more than 16 levels deep." << false;
    QTest::newRow("nested to the limit") << calendarOf(vtodo("deep", due + nested(14))) << "" << true;
    QTest::newRow("a line of 1 MB") << calendarOf(vtodo("long", due + description(mib, false))) << "" << true;
    QTest::newRow("a line of 16 MB") << calendarOf(vtodo("long", due + description(16 * mib, true)))
                                     << "The VTODO on line 4: its line 8 is longer than 1 MB." << false;
    QTest::newRow("a VTODO in an object of no kind libical knows")
        << "BEGIN:CALENDAR\r\n" + goodTask + "END:CALENDAR\r\n" << "" << false;
}

void TestIcalBounds::syncReaderRefusesWhatGoesBeyond()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, refusal);
    QFETCH(bool, task);

    // The bound check and the reader must agree: a text that CalendarBounds refuses is reported
    // damaged by firstVtodo, and one that it accepts is not.
    QCOMPARE(CalendarBounds::refusal(text), refusal);
    IcalComponentPtr calendar;
    bool damaged = false;
    // firstVtodo fills calendar with the parsed calendar, which is what gets printed below.
    const icalcomponent *vtodo = VtodoFields::firstVtodo(QString::fromUtf8(text), calendar, &damaged);
    QCOMPARE(damaged, !refusal.isEmpty());
    QCOMPARE(vtodo != nullptr, task);
    if (vtodo) {
        // The _r form returns a buffer the caller owns, hence icalmemory_free_buffer; the calendar
        // must print and still hold a UID.
        char *printed = icalcomponent_as_ical_string_r(calendar.get());
        QVERIFY(printed && QByteArray(printed).contains("UID:"));
        icalmemory_free_buffer(printed);
    }
}

// A tree built by hand, deeper than a small stack holds calls: the damage
// at its bottom is found there.
void TestIcalBounds::componentErrorFoundInDeepTree()
{
    constexpr int depth = 100000;
    // Each new X-A becomes the child of the one before, so the chain is 100,001 components deep
    // with the VCALENDAR at its root.
    std::vector<icalcomponent *> chain{icalcomponent_new(ICAL_VCALENDAR_COMPONENT)};
    for (int i = 0; i < depth; ++i) {
        chain.push_back(icalcomponent_new_x("X-A"));
        icalcomponent_add_component(chain[chain.size() - 2], chain.back());
    }
    // Only the deepest component carries the X-LIC-ERROR property of component-parse type; the
    // null at the end closes the vanew parameter list.
    icalcomponent_add_property(
        chain.back(), icalproperty_vanew_xlicerror(
                          "cut short", icalparameter_new_xlicerrortype(ICAL_XLICERRORTYPE_COMPONENTPARSEERROR),
                          static_cast<void *>(nullptr)));
    bool found = false;
    // The search runs on a thread with a 256 KiB stack, which a search recursing once per level
    // could not fit across 100,000 levels.
    const std::unique_ptr<QThread> search(
        QThread::create([&] { found = VtodoFields::hasComponentError(chain.front()); }));
    search->setStackSize(256 * 1024);
    search->start();
    // The thread has up to 60 s to end.
    QVERIFY(search->wait(QDeadlineTimer(60000)));
    // libical frees a tree recursively: taken apart from the bottom.
    for (std::size_t i = chain.size() - 1; i > 0; --i) {
        // Each component is unlinked from its parent before it is freed, so no free meets a child.
        icalcomponent_remove_component(chain[i - 1], chain[i]);
        icalcomponent_free(chain[i]);
    }
    // By now the VCALENDAR has no children left.
    icalcomponent_free(chain.front());
    QVERIFY(found);
}

void TestIcalBounds::importReadsAtMostTheSizeLimit_data()
{
    QTest::addColumn<QString>("source"); // "file", "fifo" or a device
    QTest::addColumn<qint64>("size");    // of zeros; -1: without end
    QTest::addColumn<bool>("tooLarge");

    const qint64 limit = 64 * mib;
    // Within the limit the zeros are read, then refused as binary.
    QTest::newRow("a file of 64 MiB") << "file" << limit << false;
    QTest::newRow("a file of 64 MiB and a byte") << "file" << limit + 1 << true;
    QTest::newRow("a FIFO fed 64 MiB") << "fifo" << limit << false;
    QTest::newRow("a FIFO fed 64 MiB and a byte") << "fifo" << limit + 1 << true;
    QTest::newRow("a FIFO fed without end") << "fifo" << qint64(-1) << true;
    QTest::newRow("/dev/zero") << "/dev/zero" << qint64(-1) << true;
}

void TestIcalBounds::importReadsAtMostTheSizeLimit()
{
    QFETCH(QString, source);
    QFETCH(qint64, size);
    QFETCH(bool, tooLarge);

    // The size limit is fixed at 64 MiB, and the sizes in the rows are built on that value.
    QCOMPARE(IcsImport::maxFileBytes, 64 * mib);
    QTemporaryDir dir;
    QString path = source;
    QProcess writer;
    if (source == QLatin1String("file")) {
        path = dir.filePath(QStringLiteral("zeros.ics"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize extends the new file with zeros up to SIZE bytes without writing them out.
        QVERIFY(file.resize(size));
    } else if (source == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("fifo.ics"));
        QProcess mkfifo;
        mkfifo.start(QStringLiteral("mkfifo"), {path});
        QVERIFY(mkfifo.waitForFinished(30000));
        QCOMPARE(mkfifo.exitCode(), 0);
        // The writer stops when the reader is done (a broken pipe) or after SIZE.
        const QString feed = size < 0 ? QStringLiteral("exec cat /dev/zero > \"$0\"")
                                      : QStringLiteral("exec head -c %1 /dev/zero > \"$0\"").arg(size);
        // sh -c takes the argument after the script as $0, so the FIFO's path reaches the
        // redirection without being pasted into the script; the redirection waits until runFile
        // opens the FIFO for reading.
        writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), feed, path});
        QVERIFY(writer.waitForStarted());
    }

    TestDatabase db;
    const QString refusal = outcome([&] { return IcsImport::runFile(db.connection(), path); });
    // The writer ends only after SIZE bytes or a broken pipe; if neither comes within 30 s it is
    // killed, so the test does not hang.
    if (writer.state() != QProcess::NotRunning && !writer.waitForFinished(30000))
        writer.kill();
    // 64 MiB of zeros passes the size check and is refused as binary, while one byte more, or no
    // end at all, is refused on size first.
    QVERIFY2(refusal.contains(tooLarge ? QStringLiteral("larger than 64 MB") : QStringLiteral("binary data")),
             qPrintable(refusal));
    QCOMPARE(db.count(QStringLiteral("TaskMaster")), 0);
}

QTEST_GUILESS_MAIN(TestIcalBounds)
#include "tst_icalbounds.moc"
