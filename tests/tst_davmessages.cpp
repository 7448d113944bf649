// What a CalDAV failure says: every kind of error for every request reads
// as a sentence of its own, server text reaches it as plain text only, and
// only a well-formed entity tag is ever taken as a version.
#include "sync/DavError.h"
#include "sync/DavText.h"
#include "sync/EntityTag.h"

#include <QRegularExpression>
#include <QTest>

namespace {

// Each request kind paired with the label that starts its data rows, such as "store task 409".
// everyKindForEveryRequest_data crosses every entry here with every error kind, so a request left
// out of this list gets no rows at all.
const QList<std::pair<DavRequest, const char *>> requests = {
    {DavRequest::FindAccount, "find account"},     {DavRequest::FindCalendars, "find calendars"},
    {DavRequest::ListCalendars, "list calendars"}, {DavRequest::MakeList, "make list"},
    {DavRequest::ListChanges, "list changes"},     {DavRequest::FetchTasks, "fetch tasks"},
    {DavRequest::StoreTask, "store task"},         {DavRequest::ReadVersion, "read version"},
    {DavRequest::DeleteTask, "delete task"},
};

// Why TEXT is no sentence of its own; empty when it is one.
QString notASentence(const QString &text)
{
    // The checks run in order, and the first one that fails names the problem, so a text with
    // several faults reports only the first. The doubled-word pattern repeats its captured word
    // through a backreference, ignoring case: in "The the server" it captures "The" and reports
    // that word.
    static const QRegularExpression doubled(QStringLiteral("\\b(\\w+)\\s+\\1\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    // Matches "such" followed by any word ending in "ing", with word boundaries on both sides.
    static const QRegularExpression suchDoing(QStringLiteral("\\bsuch \\w+ing\\b"));
    // The alternatives are a double space, a space before . , ; : or ), an opening bracket
    // followed by a space, a doubled full stop or comma, and a percent sign followed by a digit,
    // which is what an unfilled arg() placeholder such as "%1" looks like.
    static const QRegularExpression badSpacing(QStringLiteral("  | [.,;:)]|\\( |\\.\\.|,,|%\\d"));
    // isEmpty is tested first so that front() is never called on an empty string.
    if (text.isEmpty() || !text.front().isUpper())
        return QStringLiteral("does not start with a capital");
    if (!text.endsWith(QLatin1Char('.')))
        return QStringLiteral("does not end with a full stop");
    if (const auto match = doubled.match(text); match.hasMatch())
        return QStringLiteral("says \"%1\" twice").arg(match.captured(1));
    if (suchDoing.match(text).hasMatch())
        return QStringLiteral("has \"such\" before a verb");
    if (badSpacing.match(text).hasMatch())
        return QStringLiteral("is spaced or punctuated wrongly, or keeps a placeholder");
    // Other_Control covers the C0 controls, DEL and the C1 controls, so a message holding a
    // newline or a tab fails here.
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("holds a control character");
    return {};
}

} // namespace

class TestDavMessages : public QObject
{
    Q_OBJECT
private slots:
    void everyKindForEveryRequest_data();
    void everyKindForEveryRequest();
    void serverTextIsPlain_data();
    void serverTextIsPlain();
    void entityTags_data();
    void entityTags();
};

// Nine requests, each with twelve status rows and six other kinds, give 9 × 18 = 162 rows. Every
// row holds the finished message and the text that message must contain.
void TestDavMessages::everyKindForEveryRequest_data()
{
    QTest::addColumn<QString>("message");
    // What the message must name: the status, the server's href or the cap.
    QTest::addColumn<QString>("names");
    // 503 comes with an empty reason phrase, so fromStatus is also checked when it has only the
    // number to go on. For every status row the required text is just the number.
    const QList<std::pair<int, QString>> statuses = {
        {301, QStringLiteral("Moved Permanently")}, {400, QStringLiteral("Bad Request")},
        {401, QStringLiteral("Unauthorized")},      {403, QStringLiteral("Forbidden")},
        {404, QStringLiteral("Not Found")},         {405, QStringLiteral("Method Not Allowed")},
        {409, QStringLiteral("Conflict")},          {412, QStringLiteral("Precondition Failed")},
        {415, QStringLiteral("Unsupported Media Type")}, {500, QStringLiteral("Internal Server Error")},
        {503, QString()},                           {507, QStringLiteral("Insufficient Storage")},
    };
    // The same href goes to offOrigin and notSent, and both messages must quote it exactly.
    const QString href = QStringLiteral("http://127.0.0.1:9/x/");
    for (const auto &[request, name] : requests) {
        for (const auto &[status, reason] : statuses) {
            QTest::addRow("%s %d", name, status)
                << DavError::fromStatus(status, reason, request).message << QString::number(status);
        }
        QTest::addRow("%s unreadable", name)
            << DavError::malformed(request, QStringLiteral("Premature end of document (line 3)")).message
            << QStringLiteral("Premature end of document");
        QTest::addRow("%s elsewhere", name)
            << DavError::offOrigin(request, href, QStringLiteral("https://dav.example.org")).message << href;
        // 64 × 1024 × 1024 = 67,108,864 bytes. The message must give this as "64 MiB", so the cap
        // has to be stated in binary units and not as a raw byte count.
        QTest::addRow("%s too large", name) << DavError::tooLarge(request, 64 * 1024 * 1024).message
                                            << QStringLiteral("64 MiB");
        QTest::addRow("%s time-out", name)
            << DavError::timeout(request, QStringLiteral("dav.example.org:443"), 30).message
            << QStringLiteral("30 seconds");
        QTest::addRow("%s network", name)
            << DavError::network(request, QStringLiteral("dav.example.org:443"), QStringLiteral("Connection refused"))
                   .message
            << QStringLiteral("Connection refused");
        QTest::addRow("%s not sent", name)
            << DavError::notSent(request, href, QStringLiteral("https://dav.example.org")).message << href;
    }
}

// The sentence shape is checked first, and a failure prints the message together with the problem
// found. contains() is case-sensitive, so the status, href or cap must appear exactly as the data
// row gives it.
void TestDavMessages::everyKindForEveryRequest()
{
    QFETCH(QString, message);
    QFETCH(QString, names);
    const QString problem = notASentence(message);
    QVERIFY2(problem.isEmpty(), qPrintable(QStringLiteral("\"%1\" %2").arg(message, problem)));
    QVERIFY2(message.contains(names), qPrintable(message));
}

// Each row pairs raw server text with what plain() must leave. Ordinary non-ASCII text and a
// typographic apostrophe pass unchanged. Each named kind of escape sequence is dropped whole,
// parameters and terminator included. Lone controls, DEL and NEL are dropped. A direction override
// is removed. An escape that ends the text is removed without anything after it being read. CR LF,
// tab and LF each become one space, and a trailing break goes entirely: "one\r\ntwo\tthree\n"
// gives "one two three".
void TestDavMessages::serverTextIsPlain_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    QTest::newRow("ordinary") << "Müller’s tasks ✓" << "Müller’s tasks ✓";
    QTest::newRow("colour") << "\x1b[31;1mBroken\x1b[0m" << "Broken";
    QTest::newRow("window title, BEL") << "\x1b]0;owned\x07Gone" << "Gone";
    QTest::newRow("window title, ST") << "\x1b]2;owned\x1b\\Gone" << "Gone";
    QTest::newRow("charset switch") << "a\x1b(0b" << "ab";
    QTest::newRow("C1 control sequence") << QStringLiteral("a\u009b2Jb") << "ab";
    QTest::newRow("C1 string") << QStringLiteral("a\u009d0;x\u009cb") << "ab";
    QTest::newRow("controls and DEL") << QStringLiteral("a\u0000b\u0007c\u007fd\u0085e") << "abcde";
    QTest::newRow("line breaks") << "one\r\ntwo\tthree\n" << "one two three";
    QTest::newRow("reversed direction") << QStringLiteral("a\u202Egnp.exe\u202C") << "agnp.exe";
    QTest::newRow("escape at the end") << "a\x1b" << "a";
}

// The second half checks that the same cleaning reaches messages. The reason phrase must appear as
// the status and the plain text in brackets, for example "(500 Broken)" for the colour row.
void TestDavMessages::serverTextIsPlain()
{
    QFETCH(QString, text);
    QFETCH(QString, plain);
    QCOMPARE(DavText::plain(text), plain);
    // The reason phrase reaches a message plain.
    const QString message = DavError::fromStatus(500, text, DavRequest::FetchTasks).message;
    QVERIFY2(message.contains(QStringLiteral("(500 ") + plain + QLatin1Char(')')), qPrintable(message));
}

// Accepted tags are a quoted run, with an optional upper-case "W/" before it, whose characters
// each fit in one byte and are not a control, a blank or a quote. The empty quoted tag and é are
// therefore valid. Lower-case "w/", a missing or lone quote, and anything after the closing quote
// are refused, such as the CR LF row, and so is €, which needs more than one byte.
void TestDavMessages::entityTags_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<bool>("valid");
    QTest::newRow("strong") << "\"xyzzy\"" << true;
    QTest::newRow("weak") << "W/\"1-a\"" << true;
    QTest::newRow("empty quoted") << "\"\"" << true;
    QTest::newRow("byte above 127") << QStringLiteral("\"\u00e9\"") << true;
    QTest::newRow("unquoted") << "xyzzy" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("one quote") << "\"" << false;
    QTest::newRow("quote inside") << "\"a\"b\"" << false;
    QTest::newRow("blank inside") << "\"a b\"" << false;
    QTest::newRow("CR LF inside") << "\"a\"\r\nX-Injected: yes" << false;
    QTest::newRow("control inside") << "\"a\x01\"" << false;
    QTest::newRow("not one byte") << QStringLiteral("\"\u20ac\"") << false;
    QTest::newRow("lower-case weak") << "w/\"1\"" << false;
}

// Only isValid() is checked; whether an accepted tag is stored or sent is not covered here.
void TestDavMessages::entityTags()
{
    QFETCH(QString, tag);
    QFETCH(bool, valid);
    QCOMPARE(EntityTag::isValid(tag), valid);
}

// No widget is involved, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestDavMessages)
#include "tst_davmessages.moc"
