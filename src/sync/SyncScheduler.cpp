#include "sync/SyncScheduler.h"

#include "store/DbError.h"
#include "sync/PasswordKeeper.h"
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
    m_soon.setSingleShot(true);
    connect(&m_soon, &QTimer::timeout, this, &SyncScheduler::run);
    connect(&m_interval, &QTimer::timeout, this, &SyncScheduler::run);
    connect(&m_changes, &QTimer::timeout, this, &SyncScheduler::checkForChanges);
}

SyncScheduler::~SyncScheduler() = default;

void SyncScheduler::setDelays(const Delays &delays)
{
    m_delays = delays;
    if (m_changes.isActive())
        m_changes.start(m_delays.changeCheckMs);
}

void SyncScheduler::start()
{
    try {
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

void SyncScheduler::syncNow()
{
    m_soon.stop();
    run();
}

void SyncScheduler::syncNow(bool uploadConfirmed, std::function<void(const SyncReport &)> done)
{
    m_waitingForNext << std::move(done);
    if (uploadConfirmed)
        m_uploadConfirmed = true;
    syncNow();
}

void SyncScheduler::accountChanged()
{
    readInterval();
    syncNow();
}

void SyncScheduler::confirmUpload()
{
    m_uploadConfirmed = true;
    syncNow();
}

void SyncScheduler::readInterval()
{
    if (!m_engine)
        return;
    try {
        const std::optional<SyncAccount> account = SyncAccountStore::read(m_connection);
        const int minutes = account ? account->intervalMinutes : SyncAccount::defaultIntervalMinutes;
        m_interval.start(minutes * 60 * 1000);
    } catch (const DbError &) {
        // Kept as it was; read again at the next change of the account.
    }
}

qint64 SyncScheduler::dataVersion()
{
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
    if (m_engine->isRunning() || m_waitingForPassword) {
        m_again = true;
        return;
    }
    std::optional<SyncAccount> account;
    try {
        account = SyncAccountStore::read(m_connection);
    } catch (const DbError &) {
        m_again = false;
        m_soon.start(m_delays.afterChangeMs);
        return;
    }
    m_waitingForThis << m_waitingForNext;
    m_waitingForNext.clear();
    if (!account || account->listHref.isEmpty()) {
        // Not set up: nothing to do, but whoever asked hears so.
        SyncReport report;
        report.problem = tr("No task list is chosen for this file.");
        for (const auto &done : std::exchange(m_waitingForThis, {}))
            done(report);
        return;
    }
    m_waitingForPassword = true;
    QPointer<SyncScheduler> self(this);
    const QUrl server(account->serverUrl);
    const QString user = account->userName;
    m_keeper.read(account->serverUrl, user, [self, server, user](const PasswordKeeper::Found &found) {
        if (!self)
            return;
        self->m_waitingForPassword = false;
        if (!found.password && !user.isEmpty()) {
            SyncReport report;
            report.problem = tr("The password of %1 is needed: type it in the Sync window.").arg(user);
            self->finished(report);
            return;
        }
        self->runWithPassword(server, user, found.password.value_or(QString()));
    });
}

void SyncScheduler::runWithPassword(const QUrl &server, const QString &user, const QString &password)
{
    m_client.setAccount(server, user, password);
    // Certificates the user accepted in the Sync window; a new problem is
    // reported in the result, never asked about by a sync nobody started.
    try {
        m_client.setTrustedCertificates(TrustedCertificateStore::read(m_connection));
    } catch (const DbError &) {
    }
    m_engine->setUploadConfirmed(m_uploadConfirmed);
    try {
        m_versionAtStart = dataVersion();
    } catch (const DbError &) {
        m_versionAtStart = -1;
    }
    emit syncStarted();
    QPointer<SyncScheduler> self(this);
    m_engine->run([self](const SyncReport &report) {
        if (self)
            self->finished(report);
    });
}

void SyncScheduler::finished(const SyncReport &report)
{
    m_uploadConfirmed = false;
    m_lastResult = report.summary();
    m_lastFailed = !report.ok;
    // The sync's own writes are not changes to send again; another
    // connection's write while it ran may be, and goes with the next one.
    m_othersWrote = true;
    bool changedMeanwhile = false;
    try {
        m_dataVersion = dataVersion();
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
    if (m_again) {
        m_again = false;
        m_soon.start(0);
    } else if (changedMeanwhile && !report.needsConfirmation) {
        m_soon.start(m_delays.afterChangeMs);
    }
}
