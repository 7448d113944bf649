/*
 * Keeps a password per user and server in the system keychain through QtKeychain's asynchronous
 * jobs, with the in-memory m_thisRun as fallback. read prefers the keychain and falls back to a
 * password kept this run; keep writes to the keychain and keeps the password in memory only when
 * that fails; forget clears both places. Each job deletes itself once it has finished.
 */
#include "sync/PasswordKeeper.h"

#include <qt6keychain/keychain.h>

namespace {

// Never the insecure fallback: it writes the password into a settings file.
template<typename Job>
Job *makeJob(const QString &service, const QString &key, QObject *parent)
{
    // Parented to the keeper, so a job still running goes with it, and its finished handler with
    // it.
    auto *job = new Job(service, parent);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

} // namespace

PasswordKeeper::PasswordKeeper(const QString &service, QObject *parent)
    : QObject(parent)
    , m_service(service)
{
}

QString PasswordKeeper::keyFor(const QString &server, const QString &user)
{
    // User "me" on server "host:8443" gives "me@host:8443".
    return user + QLatin1Char('@') + server;
}

void PasswordKeeper::read(const QString &server, const QString &user, std::function<void(const Found &)> done)
{
    const QString key = keyFor(server, user);
    auto *job = makeJob<QKeychain::ReadPasswordJob>(m_service, key, this);
    connect(job, &QKeychain::Job::finished, this, [this, key, done = std::move(done)](QKeychain::Job *finished) {
        Found found;
        // EntryNotFound still counts as an answering keychain. On every error other than NoError,
        // EntryNotFound included, a password kept this run is used; without one, password stays
        // empty and the user is asked.
        found.keychain = finished->error() == QKeychain::NoError || finished->error() == QKeychain::EntryNotFound;
        if (finished->error() == QKeychain::NoError) {
            found.password = static_cast<QKeychain::ReadPasswordJob *>(finished)->textData();
            found.fromKeychain = true;
        } else if (m_thisRun.contains(key)) {
            found.password = m_thisRun.value(key);
        }
        done(found);
    });
    job->start();
}

void PasswordKeeper::keep(const QString &server, const QString &user, const QString &password,
                          std::function<void(const Kept &)> done)
{
    const QString key = keyFor(server, user);
    auto *job = makeJob<QKeychain::WritePasswordJob>(m_service, key, this);
    job->setTextData(password);
    connect(job, &QKeychain::Job::finished, this,
            [this, key, password, done = std::move(done)](QKeychain::Job *finished) {
                Kept kept;
                if (finished->error() == QKeychain::NoError) {
                    kept.inKeychain = true;
                    // Once the keychain has the password, the memory copy is dropped, so read has
                    // one source.
                    m_thisRun.remove(key);
                } else {
                    // The memory copy lets read answer for the rest of this run.
                    m_thisRun.insert(key, password);
                    kept.problem = tr("No keychain took the password (%1), so Dayloom keeps it only until it ends.")
                                       .arg(finished->errorString());
                }
                done(kept);
            });
    job->start();
}

void PasswordKeeper::forget(const QString &server, const QString &user, std::function<void()> done)
{
    const QString key = keyFor(server, user);
    // Removed from memory at once, before the keychain job; done runs whatever the delete's
    // outcome.
    m_thisRun.remove(key);
    auto *job = makeJob<QKeychain::DeletePasswordJob>(m_service, key, this);
    connect(job, &QKeychain::Job::finished, this, [done = std::move(done)](QKeychain::Job *) { done(); });
    job->start();
}
