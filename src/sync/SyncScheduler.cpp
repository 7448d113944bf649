/*
 * Decides when the database syncs and drives one SyncEngine over the scheduler's own connection.
 * Three timers call run or checkForChanges; run reads the account and then the password through
 * the keeper, runWithPassword starts the engine, and finished records the result and schedules any
 * follow-up. A request that comes while a sync or a password read is under way sets m_again, so
 * one more run follows when it ends. Callbacks from the keeper and the engine hold a QPointer, so
 * nothing happens if the scheduler is deleted meanwhile.
 */
#include "sync/SyncScheduler.h"

#include "store/DbError.h"
#include "sync/PasswordKeeper.h"
#include "sync/ServerUrl.h"
#include "sync/SyncAccountStore.h"
#include "sync/TrustedCertificateStore.h"

#include <QPointer>

SyncScheduler::SyncScheduler(const QString &databasePath, PasswordKeeper &keeper, std::function<QDateTime()> now,
                             QObject *parent)
    : QObject(parent)
    , m_databasePath(databasePath)
    , m_keeper(keeper)
    , m_now(std::move(now))
{
    // Restarting a single-shot timer pushes its timeout back, so a burst of starts ends in one
    // run.
    m_soon.setSingleShot(true);
    connect(&m_soon, &QTimer::timeout, this, &SyncScheduler::run);
    connect(&m_interval, &QTimer::timeout, this, &SyncScheduler::run);
    connect(&m_changes, &QTimer::timeout, this, &SyncScheduler::checkForChanges);
}

SyncScheduler::~SyncScheduler() = default;

void SyncScheduler::setDelays(const Delays &delays)
{
    m_delays = delays;
    // Before start() the watch is not running, and start() then uses the new period itself.
    if (m_changes.isActive())
        m_changes.start(m_delays.changeCheckMs);
}

void SyncScheduler::start()
{
    try {
        // If opening fails, m_engine stays null, so run and readInterval return at once; the
        // timers are never started.
        m_connection = Connection::open(m_databasePath);
        m_engine = std::make_unique<SyncEngine>(m_connection, m_client, m_now);
        connect(m_engine.get(), &SyncEngine::tasksChanged, this, &SyncScheduler::tasksChanged);
        m_dataVersion = dataVersion();
    } catch (const DbError &error) {
        m_lastResult = tr("The task file cannot be opened for syncing: %1").arg(QString::fromUtf8(error.what()));
        m_lastFailed = true;
        return;
    }
    readInterval();
    m_changes.start(m_delays.changeCheckMs);
    m_soon.start(m_delays.afterStartMs);
}

void SyncScheduler::runNow()
{
    m_soon.stop();
    run();
}

void SyncScheduler::syncNow()
{
    // Lets waitForPassword ask the user once more.
    m_mayAsk = true;
    runNow();
}

void SyncScheduler::syncNow(bool uploadConfirmed, std::function<void(const SyncReport &)> done)
{
    // Joins the run that begins next, so DONE never hears a sync already under way.
    m_waitingForNext << std::move(done);
    // A false value leaves an earlier confirmation standing; finished clears it.
    if (uploadConfirmed)
        m_uploadConfirmed = true;
    runNow();
}

void SyncScheduler::accountChanged()
{
    readInterval();
    syncNow();
}

void SyncScheduler::confirmUpload()
{
    m_uploadConfirmed = true;
    runNow();
}

void SyncScheduler::passwordGiven(const QString &password)
{
    // No question was asked, so there is no account to keep the password for.
    if (m_askedUser.isEmpty())
        return;
    QPointer<SyncScheduler> self(this);
    m_keeper.keep(m_askedServer, m_askedUser, password, [self](const PasswordKeeper::Kept &) {
        if (self)
            self->runNow();
    });
}

void SyncScheduler::readInterval()
{
    if (!m_engine)
        return;
    try {
        const std::optional<SyncAccount> account = SyncAccountStore::read(m_connection);
        // Without an account the default interval still runs, and run then reports that no list is
        // chosen.
        const int minutes = account ? account->intervalMinutes : SyncAccount::defaultIntervalMinutes;
        m_interval.start(minutes * 60 * 1000);
    } catch (const DbError &) {
        // Kept as it was; read again at the next change of the account.
    }
}

qint64 SyncScheduler::dataVersion()
{
    // SQLite changes a connection's data_version only for commits by other connections, so the
    // engine's writes through m_connection leave it as it is.
    return m_connection.query(QStringLiteral("PRAGMA data_version")).value(0, 0).toLongLong();
}

void SyncScheduler::checkForChanges()
{
    try {
        const qint64 version = dataVersion();
        if (version == m_dataVersion)
            return;
        m_dataVersion = version;
    } catch (const DbError &) {
        return; // busy just now: looked at again at the next check
    }
    // A burst of edits is sent together, once they stop.
    m_soon.start(m_delays.afterChangeMs);
}

void SyncScheduler::run()
{
    if (!m_engine)
        return;
    // A password read in progress counts as running, as its answer starts the engine.
    if (m_engine->isRunning() || m_readingPassword) {
        m_again = true;
        return;
    }
    std::optional<SyncAccount> account;
    try {
        account = SyncAccountStore::read(m_connection);
    } catch (const DbError &) {
        // The retry comes from m_soon, so no pending request is kept.
        m_again = false;
        m_soon.start(m_delays.afterChangeMs);
        return;
    }
    // Callers that asked before this point hear this run; any that ask during it wait for the
    // next.
    m_waitingForThis << m_waitingForNext;
    m_waitingForNext.clear();
    if (!account || account->listHref.isEmpty()) {
        // Not set up: nothing to do, but whoever asked hears so.
        SyncReport report;
        report.problem = tr("No task list is chosen for this file.");
        // This answer changes neither lastResult nor syncFinished; only waiting callers hear it.
        // std::exchange empties the list first, so a caller that asks again from DONE joins a
        // fresh list.
        for (const auto &done : std::exchange(m_waitingForThis, {}))
            done(report);
        return;
    }
    const QUrl server(account->serverUrl);
    const QString refusal = ServerUrl::refusal(server);
    if (!refusal.isEmpty()) {
        // An address an earlier version kept with a user name or a password
        // in it, or one without encryption: no password is read or asked
        // for under it.
        SyncReport report;
        report.problem = refusal;
        // Recorded as the last result and handed to waiting callers like any failed sync.
        finished(report);
        return;
    }
    // Set before asking, as the keeper may answer later; runs requested meanwhile only set
    // m_again.
    m_readingPassword = true;
    QPointer<SyncScheduler> self(this);
    const QString user = account->userName;
    const QString key = account->serverUrl; // as the keychain knows it
    m_keeper.read(key, user, [self, server, key, user](const PasswordKeeper::Found &found) {
        if (!self)
            return;
        self->m_readingPassword = false;
        // With an empty user name the sync runs with an empty password instead of waiting for one.
        if (!found.password && !user.isEmpty())
            self->waitForPassword(key, user, found.keychain);
        else
            self->runWithPassword(server, user, found.password.value_or(QString()));
    });
}

void SyncScheduler::waitForPassword(const QString &server, const QString &user, bool keychain)
{
    SyncReport report;
    const QString giveIt = tr("click “Sync now” in the Sync window to give it.");
    report.problem = keychain ? tr("The sync waits for the password of %1: %2").arg(user, giveIt)
                              : tr("The sync waits for the password of %1. This computer has no keychain, so Dayloom "
                                   "keeps the password only until it ends: %2")
                                    .arg(user, giveIt);
    // The wait is recorded before the question, so passwordWait() is already set when
    // passwordNeeded is emitted.
    finished(report, PasswordWait{user, keychain});
    // Clearing the flag means scheduled syncs after this one do not ask again until syncNow sets
    // it.
    if (!std::exchange(m_mayAsk, false))
        return;
    // Kept so passwordGiven knows which account the answer belongs to.
    m_askedServer = server;
    m_askedUser = user;
    const QString needed = tr("Dayloom needs the password of %1 on %2 to sync.").arg(user, QUrl(server).host());
    emit passwordNeeded(keychain ? needed + QLatin1Char(' ') + tr("It is kept in the system's keychain.")
                                 : needed + QLatin1Char(' ')
                                     + tr("This computer has no keychain, so Dayloom keeps the password only until "
                                          "it ends and asks for it again after the next start."));
}

void SyncScheduler::runWithPassword(const QUrl &server, const QString &user, const QString &password)
{
    m_client.setAccount(server, user, password);
    // Certificates the user accepted in the Sync window; a new problem is
    // reported in the result, never asked about by a sync nobody started.
    try {
        // A read error is ignored and the sync goes on.
        m_client.setTrustedCertificates(TrustedCertificateStore::read(m_connection));
    } catch (const DbError &) {
    }
    m_engine->setUploadConfirmed(m_uploadConfirmed);
    try {
        m_versionAtStart = dataVersion();
    } catch (const DbError &) {
        // Unknown: finished then counts others as having written.
        m_versionAtStart = -1;
    }
    emit syncStarted();
    QPointer<SyncScheduler> self(this);
    m_engine->run([self](const SyncReport &report) {
        if (self)
            self->finished(report);
    });
}

void SyncScheduler::finished(const SyncReport &report, std::optional<PasswordWait> passwordWait)
{
    m_passwordWait = std::move(passwordWait);
    // A confirmation holds for one sync only.
    m_uploadConfirmed = false;
    m_lastResult = report.summary();
    m_lastFailed = !report.ok;
    // The sync's own writes are not changes to send again; another
    // connection's write while it ran may be, and goes with the next one.
    m_othersWrote = true;
    bool changedMeanwhile = false;
    try {
        m_dataVersion = dataVersion();
        // Example: version 7 at the start and 9 at the end gives changedMeanwhile true, and
        // another sync follows after afterChangeMs.
        changedMeanwhile = m_versionAtStart >= 0 && m_dataVersion != m_versionAtStart;
        m_othersWrote = m_versionAtStart < 0 || changedMeanwhile;
    } catch (const DbError &) {
    }
    m_versionAtStart = -1;
    emit syncFinished(report);
    for (const auto &done : std::exchange(m_waitingForThis, {}))
        done(report);
    if (report.needsConfirmation)
        emit confirmationNeeded(report.toUpload);
    // A pending request runs at once; otherwise another connection's writes get their own sync,
    // but not while the user's confirmation is awaited.
    if (m_again) {
        m_again = false;
        m_soon.start(0);
    } else if (changedMeanwhile && !report.needsConfirmation) {
        m_soon.start(m_delays.afterChangeMs);
    }
}
