#include "CsvReader.h"
#include "MainWindowFixture.h"
#include "export/ExportToCSV.h"
#include "platform/PictureButton.h"
#include "platform/PlainTextBox.h"
#include "reminders/frmReminder.h"
#include "tools/frmCategory.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

constexpr int subjectLimit = 50;
constexpr int notesLimit = 250;
constexpr int categoryLimit = 30;

// The first LIMIT code units of TEXT, less the first half of a character
// of two units that the limit would split.
QString cut(const QString &text, int limit)
{
    if (text.size() <= limit)
        return text;
    return text.left(text[limit - 1].isHighSurrogate() ? limit - 1 : limit);
}

// A multi-line box keeps every line break as LF.
QString asNotes(const QString &text)
{
    QString notes = text;
    notes.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    notes.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    notes.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return notes;
}

// Text a keyboard can type key by key: printable ASCII.
bool typeable(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

// Puts TEXT into an empty line edit as the user does: typed where it can
// be, pasted otherwise.
void enter(QLineEdit *edit, const QString &text)
{
    edit->clear();
    edit->setFocus();
    if (typeable(text)) {
        QTest::keyClicks(edit, text);
    } else {
        QGuiApplication::clipboard()->setText(text);
        edit->paste();
    }
}

void paste(QPlainTextEdit *edit, const QString &text)
{
    edit->clear();
    edit->setFocus();
    QGuiApplication::clipboard()->setText(text);
    edit->paste();
}

// A label shows its text as plain text does, not read as markup: it draws
// the same pixels as a plain-text label of the same size and look.
bool shownPlain(QLabel *label)
{
    QLabel plain;
    plain.setTextFormat(Qt::PlainText);
    plain.setFont(label->font());
    plain.setPalette(label->palette());
    plain.setAutoFillBackground(label->autoFillBackground());
    plain.setAlignment(label->alignment());
    plain.setWordWrap(label->wordWrap());
    plain.setText(label->text());
    plain.resize(label->size());
    return plain.grab().toImage() == label->grab().toImage();
}

QString categoryName(TestDatabase &db, int id)
{
    return db.connection().query(QStringLiteral("SELECT Category FROM CategoryMaster WHERE CategoryId = ?"), {id})
        .value(0, 0).toString();
}

} // namespace

class TestBadInput : public QObject
{
    Q_OBJECT
private slots:
    void throughEveryWindow_data();
    void throughEveryWindow();
};

void TestBadInput::throughEveryWindow_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("quotes") << "say \"hi\", \"\"twice\"\" and \"";
    QTest::newRow("apostrophes") << "Mom's 'list' '' '";
    QTest::newRow("backslashes") << "C:\\temp\\new \\\\ \\n \\' \\\"";
    QTest::newRow("percent and underscore") << "100% _done_ %_% a_b%";
    QTest::newRow("SQL text") << "x'); DROP TABLE TaskMaster; --";
    QTest::newRow("markup") << "<b>bold</b> &amp; <i>tilted";
    QTest::newRow("control characters") << QStringLiteral("bell\a esc\x1b del\x7f soh\x01 end");
    QTest::newRow("nul character") << QStringView(u"before\0after", 12).toString();
    QTest::newRow("tabs and line breaks") << "one\ttwo\nthree\r\nfour\rfive\t";
    QTest::newRow("no-break space and separators") << QStringLiteral("a\u00A0b\u2028c\u2029d");
    QTest::newRow("right to left") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12 \u0645\u0631\u062D\u0628\u0627 "
                                                     "\u202Eevil\u202C \u200Fmark");
    QTest::newRow("combining marks") << QStringLiteral("e\u0301 n\u0303 a\u0308\u0308\u0308 Z\u0351\u0352\u0353\u0354");
    QTest::newRow("emoji") << QStringLiteral("\U0001F44D\U0001F3FD \U0001F468\u200D\U0001F469\u200D\U0001F467 "
                                             "\U0001F1E9\U0001F1EA \u2764\uFE0F");
    // An emoji whose two halves fall either side of each limit.
    const QString emoji = QStringLiteral("\U0001F600");
    QTest::newRow("emoji across each limit")
        << QString(categoryLimit - 1, QLatin1Char('a')) + emoji
               + QString(subjectLimit - categoryLimit - 2, QLatin1Char('b')) + emoji
               + QString(notesLimit - subjectLimit - 2, QLatin1Char('c')) + emoji + QStringLiteral("tail");
    const QString piece = QStringLiteral("L\u00F6rem, \"ip\" 'x' \\%_ \U0001F600\t\u05E9\n"); // 25 code units
    QTest::newRow("10,000 pasted characters") << piece.repeated(400);
}

// The text goes in as a category name (added, and given by a rename), as a
// task's subject and notes (saved new and again in edit mode, with a
// reminder), and comes out in the grid, the editor, the reminder window and
// the export file, intact or cut at the field's limit.
void TestBadInput::throughEveryWindow()
{
    QFETCH(QString, text);
    const QString category = cut(text, categoryLimit);
    const QString subject = cut(text, subjectLimit);
    const QString notes = cut(asNotes(text), notesLimit);

    MainWindowFixture f;
    QVERIFY(f.load());
    frmTaskManager &w = f.window;

    // Tools window: add the text as a category; renaming another to it is
    // refused by a message that quotes it; the category itself takes it again.
    w.btnAddCategory->click();
    frmCategory *tools = w.toolsWindow();
    QVERIFY(tools);
    tools->show();
    QVERIFY(QTest::qWaitForWindowExposed(tools));
    enter(tools->txtCategory, text);
    QCOMPARE(tools->txtCategory->text(), category);
    tools->Image1->click();
    const int added = f.db.categoryId(category);
    QVERIFY2(added > 0, "the category was not added");
    const int renamed = f.db.categoryId(QStringLiteral("Errands"));
    const QList<QListWidgetItem *> errands = tools->lstCategory->findItems(QStringLiteral("Errands"), Qt::MatchExactly);
    QCOMPARE(errands.size(), 1);
    tools->lstCategory->setCurrentItem(errands.first());
    enter(tools->txtCategory, text);
    tools->Image2->click();
    QCOMPARE(categoryName(f.db, renamed), QStringLiteral("Errands"));
    QCOMPARE(f.t.dialogs.lastText(), QStringLiteral("The category \"%1\" already exists.").arg(category));
    const QList<QListWidgetItem *> entries = tools->lstCategory->findItems(category, Qt::MatchExactly);
    QCOMPARE(entries.size(), 1);
    tools->lstCategory->setCurrentItem(entries.first());
    enter(tools->txtCategory, text);
    tools->Image2->click();
    QCOMPARE(categoryName(f.db, added), category);
    tools->close();
    f.t.dialogs.messages.clear();
    QCOMPARE(f.db.count(QStringLiteral("CategoryMaster")), 5);

    // Editor: a new task with the text as subject and notes, due today with
    // a reminder in the next minute.
    const int entry = w.cmbCategory->findData(added);
    QVERIFY(entry > 0);
    QCOMPARE(w.cmbCategory->itemText(entry), category);
    w.btnAddTask->click();
    enter(w.txtSubject, text);
    paste(w.txtNotes, text);
    QCOMPARE(w.txtSubject->text(), subject);
    QCOMPARE(PlainTextBox::text(w.txtNotes), notes);
    w.cmbCategory->setCurrentIndex(entry);
    w.cmbStatus->setCurrentIndex(w.cmbStatus->findText(QStringLiteral("Not Started")));
    w.chkReminder->setChecked(true);
    w.cmbReminderTime->setEditText(QStringLiteral("10:16 AM"));
    w.Image1->click();
    QCOMPARE(f.t.dialogs.messages.size(), 0);
    const ResultSet stored = f.db.connection().query(QStringLiteral("SELECT TaskId, Subject, Notes, CategoryId FROM TaskMaster"));
    QCOMPARE(stored.rowCount(), 1);
    const qint64 taskId = stored.value(0, 0).toLongLong();
    QCOMPARE(stored.value(0, 1).toString(), subject);
    QCOMPARE(stored.value(0, 2).toString(), notes);
    QCOMPARE(stored.value(0, 3).toInt(), added);

    // The grid lists the one task in its own row, and paints it.
    QCOMPARE(f.gridSubjects(), QStringList{subject});
    QCOMPARE(f.grid()->textMatrix(1, 2), category);
    QCOMPARE(f.grid()->textMatrix(1, 5), QString::number(taskId));
    QVERIFY(!w.grab().isNull());

    // Loaded again into the editor, and saved again unchanged on the update path.
    f.clickRow(1);
    QCOMPARE(w.hidTaskId->text(), QString::number(taskId));
    QCOMPARE(w.txtSubject->text(), subject);
    QCOMPARE(PlainTextBox::text(w.txtNotes), notes);
    QCOMPARE(w.cmbCategory->currentData().toInt(), added);
    w.Image1->click();
    QCOMPARE(f.t.dialogs.messages.size(), 0);
    const ResultSet again = f.db.connection().query(QStringLiteral("SELECT Subject, Notes FROM TaskMaster WHERE TaskId = ?"), {taskId});
    QCOMPARE(again.value(0, 0).toString(), subject);
    QCOMPARE(again.value(0, 1).toString(), notes);

    // The reminder window shows the texts as they are, never as markup.
    f.t.clock.set(DateText::wallClock(QDate(2024, 3, 7), QTime(10, 16, 30)));
    w.Timer1_Timer();
    const QList<frmReminder *> open = w.openReminders();
    QCOMPARE(open.size(), 1);
    open.first()->show();
    QVERIFY(QTest::qWaitForWindowExposed(open.first()));
    const frmReminder *reminder = open.first();
    const std::pair<QLabel *, QString> shown[] = {
        {reminder->lblTask, subject}, {reminder->lblNotes, notes}, {reminder->lblCategory, category}};
    for (const auto &[label, expectedText] : shown) {
        QCOMPARE(label->text(), expectedText);
        QVERIFY2(shownPlain(label), "a label reads its text as markup");
    }
    open.first()->close();

    // The export file reads back as the same fields after its byte-order mark.
    w.btnAddCategory->click();
    w.toolsWindow()->btnExport->click();
    ExportToCSV *exporter = w.findChild<ExportToCSV *>();
    QVERIFY(exporter);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tasks.csv"));
    f.t.dialogs.answers = {path};
    exporter->btnExport->click();
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QVERIFY2(f.t.dialogs.lastText().startsWith(QLatin1String("1 task written to ")), qPrintable(f.t.dialogs.lastText()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const std::optional<QList<QStringList>> records = CsvReader::read(bytes.mid(3));
    QVERIFY2(records, "the export is not RFC 4180 text");
    const QList<QStringList> expected = {
        {"Due Date", "Subject", "Start Date", "Category", "Status", "Notes"},
        {"3/7/2024", subject, "3/7/2024", category, "Not Started", notes}};
    QCOMPARE(*records, expected);
}

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
