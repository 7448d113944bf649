/*
 * Runs one sync of a task database without a window. It checks the command line, reads a password
 * from standard input if asked, and opens the database. When a server URL is given, it discovers
 * the server's task lists, picks one and stores it as the file's sync account. With a stored list,
 * it first offers the sync to a window already open on the file through SingleInstance; that
 * window answers through serve(), whose reply answer() builds. Otherwise SyncEngine runs here,
 * each asynchronous step awaited through a nested event loop, and every outcome ends as one line
 * on OUT or ERR plus a FileCommand exit code.
 */
#include "app/SyncCommand.h"

#include "app/CommandLine.h"
#include "app/FileCommand.h"
#include "platform/AppIdentity.h"
#include "platform/SingleInstance.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "sync/CalDavClient.h"
#include "sync/DavHref.h"
#include "sync/PasswordKeeper.h"
#include "sync/ServerUrl.h"
#include "sync/SyncAccountStore.h"
#include "sync/SyncEngine.h"
#include "sync/SyncScheduler.h"
#include "sync/TrustedCertificateStore.h"

#include <QDateTime>
#include <QEventLoop>
#include <QPointer>
#include <sqlite3.h>

namespace SyncCommand {

namespace {

// Each CalDAV request's time limit: one minute.
constexpr int requestTimeoutMs = 60000;
// How long a window's sync may take before the command gives up on it.
constexpr int handOverLimitMs = 30 * 60 * 1000;

// Turns a callback-style call into a blocking one: CALL receives a completion function, and a
// local event loop runs until that function stores the value and quits the loop. Result must be
// default-constructible, since it exists before the answer arrives.
template<typename Result, typename Call>
Result await(Call call)
{
    QEventLoop loop;
    Result result;
    call([&](const Result &value) {
        result = value;
        loop.quit();
    });
    loop.exec();
    return result;
}

// The local date and time with seconds and below dropped, labelled as UTC: a local 14:37:52
// becomes 14:37 UTC.
QDateTime wallClockNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC);
}

// The list the URL names, or the server's only one, or the account's own.
std::optional<TaskList> chooseList(const QUrl &url, const Discovery &found, const std::optional<SyncAccount> &before,
                                   QString &problem)
{
    // First choice: the list whose href matches the path of the given URL, both compared through
    // DavHref::key.
    for (const TaskList &list : found.lists) {
        if (DavHref::key(list.href) == DavHref::key(url.path()))
            return list;
    }
    // Second choice: the list the stored account already used, so a server URL without a list path
    // keeps the earlier choice.
    for (const TaskList &list : found.lists) {
        if (before && DavHref::key(list.href) == DavHref::key(before->listHref))
            return list;
    }
    // Third choice: a server with exactly one list; with none or several, PROBLEM is set and no
    // list is returned.
    if (found.lists.size() == 1)
        return found.lists.first();
    if (found.lists.isEmpty()) {
        problem = QStringLiteral("the server has no task list; make one in the Sync window");
        return std::nullopt;
    }
    // With several lists, each href is resolved against the given URL so the message offers full
    // URLs to choose from.
    QStringList hrefs;
    for (const TaskList &list : found.lists)
        hrefs << url.resolved(QUrl(list.href)).toString();
    problem = QStringLiteral("the server has several task lists; give the URL of one: ") + hrefs.join(QStringLiteral(", "));
    return std::nullopt;
}

// Why the command has no password for USER; KEYCHAIN: whether one answered.
QString noPassword(const QString &user, bool keychain)
{
    // Two cases: a keychain answered but had nothing for USER, or there is no keychain at all.
    if (keychain)
        return QStringLiteral("no password for %1 in the system's keychain; give it on standard input with "
                              "--password-stdin")
            .arg(user);
    return QStringLiteral("the password of %1 is not kept on this computer: it has no keychain, so Dayloom keeps a "
                          "password only until it ends. Give it on standard input with --password-stdin")
        .arg(user);
}

} // namespace

// Newlines become blanks so the reply stays one line; answer(false, "a\nb") gives "1 a b".
QString answer(bool ok, const QString &text)
{
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return (ok ? QStringLiteral("0 ") : QStringLiteral("1 ")) + line;
}

bool serve(SyncScheduler *scheduler, const QString &text, const std::function<void(const QString &)> &reply)
{
    // Anything but the two exact request texts is left for other handlers.
    if (text != request && text != requestWithYes)
        return false;
    if (!scheduler) {
        reply(answer(false, QStringLiteral("The task file is not open.")));
        return true;
    }
    // The window may close before its sync ends; the guard lets the callback see that and skip the
    // password check.
    QPointer<SyncScheduler> window(scheduler);
    scheduler->syncNow(text == requestWithYes, [window, reply](const SyncReport &report) {
        // If the window is still waiting for a password after this sync, that reason is sent
        // instead of the report's summary.
        const auto wait = window ? window->passwordWait() : std::nullopt;
        reply(wait ? answer(false, noPassword(wait->user, wait->keychain)) : answer(report.ok, report.summary()));
    });
    return true;
}

// Exit codes: badCommandLine for a bad command line or a refused URL, failed for any failed step
// or database error, ok after a finished sync.
int run(const CommandLine &line, const QString &databasePath, QTextStream &in, QTextStream &out, QTextStream &err)
{
    if (!line.problem.isEmpty()) {
        err << "dayloom: " << line.problem << Qt::endl;
        return FileCommand::badCommandLine;
    }
    // Parsed even when empty, but used only when serverUrl is not empty.
    const QUrl given = QUrl::fromUserInput(line.serverUrl);
    if (!line.serverUrl.isEmpty()) {
        const QString refusal = ServerUrl::refusal(given, ServerUrl::Credentials::CommandLine);
        if (!refusal.isEmpty()) {
            err << "dayloom: " << refusal << Qt::endl;
            return FileCommand::badCommandLine;
        }
    }
    // Read before anything is sent: it never appears on the command line.
    QString password;
    if (line.passwordOnStdin)
        password = in.readLine();
    try {
        Connection connection = Connection::open(databasePath);
        // Lets this process wait up to busyWaitMs for a lock held by another process on the same
        // file, instead of failing at once.
        sqlite3_busy_timeout(connection.handle(), FileCommand::busyWaitMs);
        std::optional<SyncAccount> account = SyncAccountStore::read(connection);
        CalDavClient client;
        client.setTimeoutMs(requestTimeoutMs);
        // Only certificates accepted in the Sync window; the message of a
        // refused one names its fingerprint.
        client.setTrustedCertificates(TrustedCertificateStore::read(connection));
        // A URL on the command line replaces the account through discovery, then choice of list,
        // then a write. The write happens before any sync, so the account is kept even if the sync
        // later fails.
        if (!line.serverUrl.isEmpty()) {
            client.setAccount(given, line.user, password);
            const Discovery found = await<Discovery>([&](auto done) { client.discover(done); });
            if (!found.error.ok()) {
                err << "dayloom: " << found.error.message << Qt::endl;
                return FileCommand::failed;
            }
            QString problem;
            const std::optional<TaskList> list = chooseList(given, found, account, problem);
            if (!list) {
                err << "dayloom: " << problem << Qt::endl;
                return FileCommand::failed;
            }
            // Starts from the stored account, if any, so fields not set here keep their values.
            SyncAccount chosen = account.value_or(SyncAccount());
            chosen.serverUrl = given.toString();
            chosen.userName = line.user;
            chosen.listHref = list->href;
            chosen.listName = list->displayName;
            SyncAccountStore::write(connection, chosen);
            account = chosen;
        }
        // A stored URL is checked with the same rules as one typed now.
        if (account && line.serverUrl.isEmpty()) {
            // Kept by an earlier version as it was given.
            const QString refusal = ServerUrl::refusal(QUrl(account->serverUrl), ServerUrl::Credentials::CommandLine);
            if (!refusal.isEmpty()) {
                err << "dayloom: the task file's sync account cannot be used. " << refusal << Qt::endl;
                return FileCommand::failed;
            }
        }
        // Only an account with a chosen list is handed over; the window gets the request with or
        // without --yes, as given here.
        if (account && !account->listHref.isEmpty()) {
            // A window open on this file syncs it, with its own password.
            SingleInstance running(databasePath);
            QString answered;
            const SingleInstance::Outcome outcome =
                running.ask(line.yes ? requestWithYes : request, handOverLimitMs, &answered);
            // An untrusted answer is reported but not fatal: the code below then syncs in this
            // process.
            if (outcome == SingleInstance::Outcome::Untrusted)
                err << "dayloom: " << running.problem() << " The sync runs here instead." << Qt::endl;
            if (outcome == SingleInstance::Outcome::HandedOver) {
                // The window answers "0 summary" or "1 reason"; mid(2) drops that prefix before
                // printing.
                const bool ok = answered.startsWith(QLatin1String("0 "));
                // A window without the password given here: synced here instead.
                if (ok || !line.passwordOnStdin) {
                    (ok ? out : err) << (ok ? "" : "dayloom: ") << answered.mid(2) << Qt::endl;
                    return ok ? FileCommand::ok : FileCommand::failed;
                }
            }
        }
        // Without a URL the stored account is used. A password from standard input wins over the
        // keychain, and an account with an empty user name is tried with whatever password was
        // read, possibly none.
        if (line.serverUrl.isEmpty()) {
            if (!account || account->listHref.isEmpty()) {
                err << "dayloom: this task file has no sync account; give the server's URL and --user, or set it up"
                       " in the Sync window"
                    << Qt::endl;
                return FileCommand::failed;
            }
            if (!line.passwordOnStdin && !account->userName.isEmpty()) {
                PasswordKeeper keeper(QLatin1String(AppIdentity::id));
                const PasswordKeeper::Found found = await<PasswordKeeper::Found>(
                    [&](auto done) { keeper.read(account->serverUrl, account->userName, done); });
                if (!found.password) {
                    err << "dayloom: " << noPassword(account->userName, found.keychain) << Qt::endl;
                    return FileCommand::failed;
                }
                password = *found.password;
            }
            client.setAccount(QUrl(account->serverUrl), account->userName, password);
        }

        // wallClockNow serves as the engine's clock.
        SyncEngine engine(connection, client, wallClockNow);
        engine.setUploadConfirmed(line.yes);
        const SyncReport report = await<SyncReport>([&](auto done) { engine.run(done); });
        // Without --yes, an upload of new tasks is refused before anything changes, and the count
        // is reported so the user can rerun with --yes.
        if (report.needsConfirmation) {
            err << "dayloom: the sync would send " << report.toUpload
                << " new tasks to the server; nothing was changed. Add --yes to send them." << Qt::endl;
            return FileCommand::failed;
        }
        if (!report.ok) {
            err << "dayloom: " << report.summary() << Qt::endl;
            return FileCommand::failed;
        }
        out << report.summary() << Qt::endl;
        return FileCommand::ok;
    } catch (const DbError &error) {
        err << "dayloom: " << databasePath << ": " << error.description() << Qt::endl;
    }
    return FileCommand::failed;
}

} // namespace SyncCommand
