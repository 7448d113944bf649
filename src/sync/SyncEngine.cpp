/*
 * Runs one CalDAV sync of the chosen task list as a chain of asynchronous steps sharing a Run. run
 * checks the account and its state, askChanges gathers the server's change list over up to 50
 * rounds, and fetchChanged pulls the changed objects in batches. planAndApply then decides each
 * task inside one transaction and queues ServerOps, which nextServerOp sends one at a time. A 412
 * leads to refetchAndResolve, which merges again and puts the new op next in the queue. finish
 * moves the Run out, records the token and the summary, emits tasksChanged and calls done.
 */
#include "sync/SyncEngine.h"

#include "ical/IcalPtr.h"
#include "ical/IcsExport.h"
#include "ical/VtodoFields.h"
#include "ical/VtodoMapping.h"
#include "ical/VtodoWriter.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/TaskRows.h"
#include "store/Transaction.h"
#include "sync/CalDavClient.h"
#include "sync/DavHref.h"
#include "sync/SyncAccountStore.h"
#include "sync/SyncRules.h"
#include "sync/SyncStateGuard.h"
#include "sync/SyncTaskStore.h"

#include <QSet>

namespace {

// Objects asked for in one calendar-multiget: a server's cost per request
// outweighs its cost per object well beyond a hundred, and the listing
// before it is one request for every object anyway.
constexpr int fetchBatch = 500;
// Rounds of a change list the server cuts short.
constexpr int changeRounds = 50;
// Sends of one task that meets a 412 each time.
constexpr int sendAttempts = 3;

// A server object read as a task.
struct Parsed
{
    // Empty for anything that cannot be taken as a task; skipReason then names why.
    std::optional<VtodoTask> task;
    QString skipReason;
    bool damaged = false; // cut short or garbled on the way: read again next time
};

// Damaged text is told apart from an object that simply holds no VTODO, since only damage stops
// the token from moving on. A task without a UID is refused, as it could never be matched.
Parsed parse(const QString &calendarData)
{
    IcalComponentPtr calendar;
    bool damaged = false;
    icalcomponent *vtodo = VtodoFields::firstVtodo(calendarData, calendar, &damaged);
    if (damaged)
        return {std::nullopt, QStringLiteral("unreadable"), true};
    if (!vtodo)
        return {std::nullopt, QStringLiteral("not a task")};
    VtodoMapping::ReadContext context;
    context.calendar = calendar.get();
    VtodoMapping::ReadResult read = VtodoMapping::fromVtodo(vtodo, context);
    if (read.task && read.task->uid.isEmpty())
        return {std::nullopt, QStringLiteral("no UID")};
    return {read.task, read.skipReason};
}

VtodoMapping::WriteContext writeContext()
{
    VtodoMapping::WriteContext context;
    context.stamp = QDateTime::currentDateTimeUtc();
    return context;
}

// The server's copy with only the fields NAMES taken from TASK.
QString patched(const QString &copy, const VtodoTask &task, const QStringList &names)
{
    IcalComponentPtr calendar;
    icalcomponent *vtodo = VtodoFields::firstVtodo(copy, calendar);
    // A copy with no VTODO cannot be patched, so the whole task is written out as a fresh calendar
    // instead.
    if (!vtodo)
        return QString::fromUtf8(IcsExport::calendar({task}, QDateTime::currentDateTimeUtc()));
    VtodoFields::patch(vtodo, task, names, writeContext());
    // The buffer from the _r variant belongs to the caller; it is released with
    // icalmemory_free_buffer once copied into the QString.
    char *text = icalcomponent_as_ical_string_r(calendar.get());
    const QString result = QString::fromUtf8(text);
    icalmemory_free_buffer(text);
    return result;
}

// Compares field by field in the order of VtodoFields::names(). A name missing from one map
// compares as an empty string, so missing and empty count as equal.
QStringList differing(const QMap<QString, QString> &a, const QMap<QString, QString> &b)
{
    QStringList names;
    for (const QString &name : VtodoFields::names()) {
        if (a.value(name) != b.value(name))
            names << name;
    }
    return names;
}

QString plural(int n, const char *what)
{
    // Adds an s only when n is not 1: plural(1, "new task") gives "1 new task", and plural(3, "new
    // task") gives "3 new tasks".
    return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(what)).arg(n == 1 ? "" : "s");
}

} // namespace

QString SyncReport::summary() const
{
    // Waiting for confirmation outranks a problem, and a problem replaces all the counts.
    if (needsConfirmation)
        return QStringLiteral("Waiting for your answer: %1 would be sent to the server.")
            .arg(plural(toUpload, "new task"));
    if (!problem.isEmpty())
        return problem;
    // For example, sent 2, received 1, merged 0, deleted 0 here and 1 there, and skipped 1 give
    // "Sent 2, received 1, merged 0; deleted 0 here and 1 on the server; 1 entry that is not a
    // task on the server left aside."
    QString text = QStringLiteral("Sent %1, received %2, merged %3").arg(sent).arg(received).arg(merged);
    text += QStringLiteral("; deleted %1 here and %2 on the server").arg(deletedHere).arg(deletedThere);
    if (skipped > 0)
        text += skipped == 1 ? QStringLiteral("; 1 entry that is not a task on the server left aside")
                             : QStringLiteral("; %1 entries that are not tasks on the server left aside").arg(skipped);
    if (undelivered > 0)
        text += undelivered == 1
            ? QStringLiteral("; 1 task the server did not deliver is left for the next sync")
            : QStringLiteral("; %1 tasks the server did not deliver are left for the next sync").arg(undelivered);
    return text + QLatin1Char('.');
}

// One write to the server, queued in Run::ops and sent in order. attempt counts the sends of this
// change, so repeated 412s stop at sendAttempts.
struct SyncEngine::ServerOp
{
    enum Kind { PutNew, PutChange, Delete };
    Kind kind = PutNew;
    QString href;
    // The ETag that a change or a delete is conditional on; left empty for PutNew.
    QString etag;
    QString text;
    qint64 taskId = 0;
    QString base; // the last synced copy a 412 merges against; empty: none
    int attempt = 1;
};

struct SyncEngine::Run
{
    std::function<void(const SyncReport &)> done;
    SyncAccount account;
    // The hrefs and ETags of the last synced versions. They are sent with the change list request
    // and used to skip objects already in sync.
    KnownVersions known;
    bool firstSync = false;
    // Starts as the stored token (empty on a first sync) and becomes the server's newest one as
    // the change rounds come in.
    QString token;
    QHash<QString, ObjectVersion> changed; // by href key
    QSet<QString> removed;                 // href keys
    QStringList toFetch;
    QHash<QString, CalendarObject> fetched; // by href key
    QSet<QString> undelivered;              // changed there, not sent: left on both sides, by href key
    QList<ServerOp> ops;
    // Index in ops of the next op to send; the ops before it have already been sent.
    int nextOp = 0;
    SyncReport report;
    QHash<QString, Parsed> parsed;   // the fetched objects as tasks, by href key
    bool keepToken = false;          // an object could not be read this time
    QHash<qint64, Parsed> copies;    // the last synced copies, by task
    // The tasks here, as read when the server's changes were in.
    QHash<qint64, VtodoTask> local;
    QHash<QString, qint64> byUid;
};

SyncEngine::SyncEngine(Connection &connection, CalDavClient &client, std::function<QDateTime()> now, QObject *parent)
    : QObject(parent)
    , m_connection(connection)
    , m_client(client)
    , m_now(std::move(now))
{
}

SyncEngine::~SyncEngine() = default;

void SyncEngine::run(std::function<void(const SyncReport &)> done)
{
    m_run = std::make_unique<Run>();
    m_run->done = std::move(done);
    try {
        const std::optional<SyncAccount> account = SyncAccountStore::read(m_connection);
        if (!account || account->listHref.isEmpty()) {
            // Even failures found before any request are reported through the event loop, so done
            // is never called from inside run itself.
            QMetaObject::invokeMethod(this, [this] { finish(QStringLiteral("No task list is chosen for this file.")); },
                                      Qt::QueuedConnection);
            return;
        }
        m_run->account = *account;
        m_run->known = SyncTaskStore::known(m_connection);
        const QString unusable = SyncStateGuard::check(m_connection, *account, m_run->known, m_client.origin());
        if (!unusable.isEmpty()) {
            // The token is read again after the check, so finish records what is stored now rather
            // than the copy read before it; if the row is gone, the earlier copy is used.
            m_run->account.syncToken = SyncAccountStore::read(m_connection).value_or(*account).syncToken;
            QMetaObject::invokeMethod(this, [this, unusable] { finish(unusable); }, Qt::QueuedConnection);
            return;
        }
        // An empty SyncTask table means nothing is known of the server's objects. The sync then
        // matches tasks by UID, and applyPlan sends no deletions.
        m_run->firstSync = SyncTaskStore::isEmpty(m_connection);
        // Without any state, every object on the server is listed anew.
        m_run->token = m_run->firstSync ? QString() : account->syncToken;
    } catch (const DbError &error) {
        const QString problem = QStringLiteral("The task file cannot be read: %1").arg(error.what());
        QMetaObject::invokeMethod(this, [this, problem] { finish(problem); }, Qt::QueuedConnection);
        return;
    }
    askChanges(1);
}

void SyncEngine::askChanges(int round)
{
    m_client.changesSince(m_run->account.listHref, m_run->token, m_run->known, [this, round](const Changes &changes) {
        if (!m_run)
            return;
        if (!changes.error.ok()) {
            finish(changes.error.message);
            return;
        }
        // A later round overrides an earlier one for the same object: an href listed as changed
        // after being removed counts as changed, and the reverse.
        for (const ObjectVersion &version : changes.changed) {
            const QString key = DavHref::key(version.href);
            m_run->removed.remove(key);
            m_run->changed.insert(key, version);
        }
        for (const QString &href : changes.removed) {
            const QString key = DavHref::key(href);
            m_run->changed.remove(key);
            m_run->removed.insert(key);
        }
        // Each round's token replaces the last, so the Run ends with the token of the final round
        // asked.
        m_run->token = changes.syncToken;
        // After 50 rounds the rest is not asked for; the token of the 50th round is then the one
        // finish may store.
        if (changes.moreToCome && round < changeRounds) {
            askChanges(round + 1);
            return;
        }
        // Only what differs from the version the last sync left.
        QHash<QString, QString> knownByKey;
        // known is keyed by raw href, so the keys are rebuilt with DavHref::key to compare in the
        // same form as changed.
        for (auto it = m_run->known.cbegin(); it != m_run->known.cend(); ++it)
            knownByKey.insert(DavHref::key(it.key()), it.value());
        for (auto it = m_run->changed.begin(); it != m_run->changed.end();) {
            const auto known = knownByKey.constFind(it.key());
            // An object whose ETag equals the known one is dropped. An empty ETag never counts as
            // a match, so such an object is always fetched.
            if (known != knownByKey.constEnd() && !it->etag.isEmpty() && *known == it->etag)
                it = m_run->changed.erase(it);
            else
                ++it;
        }
        for (const ObjectVersion &version : std::as_const(m_run->changed))
            m_run->toFetch << version.href;
        fetchChanged(0);
    });
}

void SyncEngine::fetchChanged(int from)
{
    // Once every batch is in, planning starts; an empty toFetch goes straight there.
    if (from >= m_run->toFetch.size()) {
        planAndApply();
        return;
    }
    // For example, 1200 hrefs are fetched as 0–499, 500–999 and 1000–1199, in three requests made
    // one after another.
    const QStringList batch = m_run->toFetch.mid(from, fetchBatch);
    m_client.fetch(m_run->account.listHref, batch, [this, from, batch](const FetchedObjects &fetched) {
        if (!m_run)
            return;
        if (!fetched.error.ok()) {
            finish(fetched.error.message);
            return;
        }
        // Stored by href key, the same form the change list used, so applyPlan can look objects up
        // from a sync row's href.
        for (const CalendarObject &object : fetched.objects)
            m_run->fetched.insert(DavHref::key(object.href), object);
        // Gone between the listing and the fetch: the server said 404.
        for (const QString &href : fetched.missing) {
            m_run->changed.remove(DavHref::key(href));
            m_run->removed.insert(DavHref::key(href));
        }
        // Still there, only not sent: nothing is known of it this time.
        for (const QString &href : fetched.undelivered) {
            m_run->changed.remove(DavHref::key(href));
            m_run->undelivered.insert(DavHref::key(href));
        }
        // Moves on by the number of hrefs asked for, not by what came back, so each href is asked
        // for once.
        fetchChanged(from + int(batch.size()));
    });
}

void SyncEngine::readLocal()
{
    // Cleared first, so a second read, as refetchAndResolve does, reflects the tasks written
    // since.
    m_run->local.clear();
    m_run->byUid.clear();
    for (VtodoTask &task : IcsExport::tasks(m_connection, std::nullopt, m_now())) {
        const qint64 id = task.taskId;
        // When two tasks share a UID, the later one in the export is the one byUid keeps.
        m_run->byUid.insert(task.uid, id);
        m_run->local.insert(id, std::move(task));
    }
}

std::optional<qint64> SyncEngine::takeFromServer(VtodoWriter &writer, const VtodoTask &server,
                                                 const CalendarObject &object, std::optional<qint64> existing)
{
    // A nullopt from the writer means the server's task could not be stored here. It is counted as
    // skipped and no sync state is kept for it.
    const std::optional<qint64> id = writer.write(server, existing);
    if (!id) {
        ++m_run->report.skipped;
        return std::nullopt;
    }
    // The server's own text becomes the synced copy, the base for the next comparison of the two
    // sides.
    SyncTaskStore::put(m_connection, {*id, object.href, object.etag, object.calendarData});
    ++m_run->report.received;
    m_run->report.tasksChanged << *id;
    return id;
}

void SyncEngine::removeLocal(qint64 taskId, const QString &href)
{
    // Any pending deletion for the href is dropped, since the server's object is already gone.
    TaskRows::remove(m_connection, {taskId});
    SyncTaskStore::forgetRemoved(m_connection, href);
    ++m_run->report.deletedHere;
    m_run->report.tasksChanged << taskId;
}

void SyncEngine::mergeTask(VtodoWriter &writer, const VtodoTask &local, const VtodoTask &server,
                           const CalendarObject &object, const std::optional<VtodoTask> &base, int attempt)
{
    // Without a base (a task met by UID, or a copy that could not be read), the merge works from
    // the two sides alone.
    std::optional<SyncRules::Fields> baseFields;
    if (base)
        baseFields = VtodoFields::of(*base);
    const SyncRules::Merged merged = SyncRules::merge(baseFields, VtodoFields::of(local), VtodoFields::of(server),
                                                      local.lastModified, server.lastModified);
    // Fields named in toLocal come from the server; the rest stay as they are here.
    VtodoTask result = VtodoFields::take(local, server, merged.toLocal);
    // If both sides gave fields, the result is newer than either and takes the current time. If
    // only the server gave, the result takes the server's time. If only this side gave, it keeps
    // its own.
    if (!merged.toLocal.isEmpty() && !merged.toServer.isEmpty())
        result.lastModified = QDateTime::currentDateTimeUtc();
    else if (!merged.toLocal.isEmpty())
        result.lastModified = server.lastModified;
    if (!merged.toLocal.isEmpty()) {
        // If the merged task cannot be written here, nothing is sent either and the sync state
        // stays as it was.
        if (!writer.write(result, local.taskId)) {
            ++m_run->report.skipped;
            return;
        }
        m_run->report.tasksChanged << local.taskId;
    }
    if (!merged.toLocal.isEmpty() || !merged.toServer.isEmpty())
        ++m_run->report.merged;
    // With nothing to send, the server's current copy becomes the synced copy and its ETag the
    // known one.
    if (merged.toServer.isEmpty()) {
        SyncTaskStore::put(m_connection, {local.taskId, object.href, object.etag, object.calendarData});
        return;
    }
    ServerOp op;
    op.kind = ServerOp::PutChange;
    op.href = object.href;
    op.etag = object.etag;
    // Only the fields the server lacks are patched into its current copy, so the rest of the
    // server's object goes back as it came.
    op.text = patched(object.calendarData, result, merged.toServer);
    op.taskId = local.taskId;
    // The server copy this merge was made against, so a 412 on this put merges again from it.
    op.base = object.calendarData;
    // Carries the caller's attempt count, so a merge made after a 412 counts toward sendAttempts.
    op.attempt = attempt;
    m_run->ops << op;
}

void SyncEngine::sendNew(const VtodoTask &local, const QString &href)
{
    ServerOp op;
    op.kind = ServerOp::PutNew;
    op.href = href;
    // No etag and no base: a new object has no server version to be conditional on or to merge
    // against.
    op.text = QString::fromUtf8(IcsExport::calendar({local}, QDateTime::currentDateTimeUtc()));
    op.taskId = local.taskId;
    m_run->ops << op;
}

void SyncEngine::planAndApply()
{
    Run &run = *m_run;
    try {
        // All local reads and writes of the plan happen in this one transaction. On a DbError they
        // roll back and the queued ops and changed ids are thrown away, so nothing is sent for a
        // plan that was not stored.
        Transaction transaction(m_connection);
        // A task deleted by a program that left its sync state behind
        // counts as deleted here; so does a key now used by another task.
        readLocal();
        QSet<qint64> matched; // tasks here with a server copy
        for (const SyncedTask &row : SyncTaskStore::all(m_connection)) {
            // The copy is parsed only for tasks still here; a row whose task is gone is dropped
            // without parsing.
            const VtodoTask *local = run.local.contains(row.taskId) ? &run.local[row.taskId] : nullptr;
            Parsed copy = local ? parse(row.syncedCopy) : Parsed{};
            // A copy that cannot be read keeps its row; only a readable copy with a different UID
            // drops it.
            if (!local || (copy.task && copy.task->uid != local->uid)) {
                m_connection.execute(QStringLiteral("DELETE FROM SyncTask WHERE TaskId = ?"), {row.taskId});
            } else {
                matched.insert(row.taskId);
                run.copies.insert(row.taskId, std::move(copy));
            }
        }

        // New tasks here that no server object has met by UID.
        QSet<QString> serverUids;
        for (auto it = run.fetched.cbegin(); it != run.fetched.cend(); ++it) {
            // Each fetched object is parsed once here and kept in parsed, by the same href key,
            // for applyPlan.
            Parsed parsed = parse(it->calendarData);
            if (parsed.task)
                serverUids.insert(parsed.task->uid);
            // Left for now, and listed again by the next sync.
            if (parsed.damaged)
                run.keepToken = true;
            run.parsed.insert(it.key(), std::move(parsed));
        }
        QList<qint64> uploads;
        for (auto it = run.local.cbegin(); it != run.local.cend(); ++it) {
            // A task counts as new only if it has no sync row and no fetched object shares its
            // UID.
            if (!matched.contains(it.key()) && !serverUids.contains(it->uid))
                uploads << it.key();
        }
        run.report.toUpload = int(uploads.size());
        // More new tasks than uploadsWithoutAsking need the user's yes unless m_uploadConfirmed is
        // set. In that case nothing is applied: the commit stores only the dropped rows, and
        // finish reports the count.
        run.report.needsConfirmation = uploads.size() > uploadsWithoutAsking && !m_uploadConfirmed;
        if (!run.report.needsConfirmation)
            applyPlan(uploads);
        transaction.commit();
    } catch (const DbError &error) {
        run.ops.clear();
        run.report.tasksChanged.clear();
        finish(QStringLiteral("The task file could not be written: %1").arg(error.what()));
        return;
    }
    // A sync stopped for confirmation sends nothing; otherwise the queued ops go out one by one
    // after the commit.
    if (run.report.needsConfirmation)
        finish();
    else
        nextServerOp();
}

void SyncEngine::applyPlan(const QList<qint64> &uploads)
{
    Run &run = *m_run;
    // Rows are read again after planAndApply dropped the stale ones, so each row here has a task
    // in local and an entry in copies.
    const QList<SyncedTask> rows = SyncTaskStore::all(m_connection);
    QList<RemovedTask> removedHere = SyncTaskStore::removed(m_connection);
    // A first sync sends no deletion. The pending ones are not forgotten either, since
    // forgetRemoved is never called for them.
    if (run.firstSync)
        removedHere.clear();
    QSet<QString> handled; // server objects by href key
    QSet<qint64> matched;  // tasks here with a server copy
    for (const SyncedTask &row : rows)
        matched.insert(row.taskId);
    VtodoWriter writer(m_connection);
    // Absent if the change list removed the object or the fetch met a 404, Changed if it was
    // fetched, and Unchanged otherwise.
    const auto serverSide = [&run](const QString &href) {
        const QString key = DavHref::key(href);
        if (run.removed.contains(key))
            return SyncRules::Side::Absent;
        return run.fetched.contains(key) ? SyncRules::Side::Changed : SyncRules::Side::Unchanged;
    };

    for (const SyncedTask &row : rows) {
        const QString key = DavHref::key(row.href);
        handled.insert(key);
        // Neither its change here nor a deletion goes out against a version not seen.
        if (run.undelivered.contains(key))
            continue;
        const VtodoTask &local = run.local[row.taskId];
        const Parsed &base = run.copies[row.taskId];
        // A task whose synced copy could not be read counts as changed here.
        const bool localChanged = !base.task || VtodoFields::of(local) != VtodoFields::of(*base.task);
        SyncRules::Side server = serverSide(row.href);
        Parsed theirs;
        if (server == SyncRules::Side::Changed) {
            // Every fetched object was parsed in planAndApply, so a Changed object always has an
            // entry here.
            theirs = run.parsed[key];
            // Not a task any more: left as it is on both sides.
            if (!theirs.task) {
                ++run.report.skipped;
                continue;
            }
        }
        const SyncRules::Action action = SyncRules::decide(
            localChanged ? SyncRules::Side::Changed : SyncRules::Side::Unchanged, server, true);
        switch (action) {
        case SyncRules::Action::SendToServer:
            // Changed here but deleted there: the change wins, and the task is put again as a new
            // object under its old href.
            if (server == SyncRules::Side::Absent) {
                sendNew(local, row.href);
            } else {
                ServerOp op;
                op.kind = ServerOp::PutChange;
                op.href = row.href;
                op.etag = row.etag;
                // Only the fields changed since the last sync are patched into the synced copy;
                // without a readable copy the whole task is sent.
                op.text = base.task ? patched(row.syncedCopy, local,
                                              differing(VtodoFields::of(local), VtodoFields::of(*base.task)))
                                    : QString::fromUtf8(IcsExport::calendar({local}, QDateTime::currentDateTimeUtc()));
                op.taskId = local.taskId;
                op.base = row.syncedCopy;
                run.ops << op;
            }
            break;
        case SyncRules::Action::TakeFromServer:
            takeFromServer(writer, *theirs.task, run.fetched[key], local.taskId);
            break;
        case SyncRules::Action::Merge:
            mergeTask(writer, local, *theirs.task, run.fetched[key], base.task, 1);
            break;
        case SyncRules::Action::DeleteLocal:
            removeLocal(local.taskId, row.href);
            break;
        // Any other action leaves both sides and the sync state as they are.
        default:
            break;
        }
    }

    for (const RemovedTask &gone : std::as_const(removedHere)) {
        const QString key = DavHref::key(gone.href);
        handled.insert(key);
        if (run.undelivered.contains(key))
            continue;
        const SyncRules::Side server = serverSide(gone.href);
        // Gone on the server too, so there is nothing to send and the pending deletion is dropped.
        if (server == SyncRules::Side::Absent) {
            SyncTaskStore::forgetRemoved(m_connection, gone.href);
        } else if (server == SyncRules::Side::Changed) {
            // Changed there since: the change wins and the task comes back.
            const Parsed &theirs = run.parsed[key];
            SyncTaskStore::forgetRemoved(m_connection, gone.href);
            if (theirs.task) {
                // The returning task is written over a local task with the same UID if one exists;
                // otherwise a new one is made.
                const std::optional<qint64> existing = run.byUid.contains(theirs.task->uid)
                    ? std::optional<qint64>(run.byUid[theirs.task->uid])
                    : std::nullopt;
                takeFromServer(writer, *theirs.task, run.fetched[key], existing);
            }
        } else {
            // Unchanged there, so a delete goes out conditional on the ETag last synced.
            ServerOp op;
            op.kind = ServerOp::Delete;
            op.href = gone.href;
            op.etag = gone.etag;
            run.ops << op;
        }
    }

    // Fetched objects that no sync row or deletion covered: either new on the server or the same
    // task met by UID.
    for (auto it = run.fetched.cbegin(); it != run.fetched.cend(); ++it) {
        if (handled.contains(it.key()))
            continue;
        const Parsed &theirs = run.parsed[it.key()];
        if (!theirs.task) {
            ++run.report.skipped;
            continue;
        }
        const std::optional<qint64> here = run.byUid.contains(theirs.task->uid)
            ? std::optional<qint64>(run.byUid[theirs.task->uid])
            : std::nullopt;
        if (!here) {
            takeFromServer(writer, *theirs.task, *it, std::nullopt);
        } else if (!matched.contains(*here)) {
            // The same task on both sides, met by UID.
            matched.insert(*here);
            mergeTask(writer, run.local[*here], *theirs.task, *it, std::nullopt, 1);
        } else {
            // A second object with the UID of a task already synced.
            ++run.report.skipped;
        }
    }

    // New tasks go last, each under an href made from the list and its UID.
    for (const qint64 id : uploads)
        sendNew(run.local[id], CalDavClient::objectHref(run.account.listHref, run.local[id].uid));
}

void SyncEngine::nextServerOp()
{
    Run &run = *m_run;
    if (run.nextOp >= run.ops.size()) {
        finish();
        return;
    }
    // nextOp is advanced before sending, so an op the reply inserts at nextOp is the next one
    // sent.
    const ServerOp op = run.ops[run.nextOp++];
    // Both kinds of put report the new ETag; a delete reports none, so its handler passes an empty
    // one.
    const auto stored = [this, op](const Stored &result) {
        if (m_run)
            serverOpDone(op, result.error, result.etag);
    };
    switch (op.kind) {
    case ServerOp::PutNew:
        m_client.putNew(op.href, op.text, stored);
        break;
    case ServerOp::PutChange:
        m_client.putChange(op.href, op.etag, op.text, stored);
        break;
    case ServerOp::Delete:
        m_client.remove(op.href, op.etag, [this, op](const DavError &error) {
            if (m_run)
                serverOpDone(op, error, QString());
        });
        break;
    }
}

void SyncEngine::serverOpDone(const ServerOp &op, const DavError &error, const QString &etag)
{
    Run &run = *m_run;
    try {
        // A 404 on a delete counts as done, since the object is gone either way, but only a real
        // delete is counted.
        if (error.ok() || (op.kind == ServerOp::Delete && error.kind == DavError::NotFound)) {
            if (op.kind == ServerOp::Delete) {
                SyncTaskStore::forgetHref(m_connection, op.href);
                if (error.ok())
                    ++run.report.deletedThere;
            } else {
                // The text sent becomes the synced copy, and the returned ETag the known version.
                SyncTaskStore::put(m_connection, {op.taskId, op.href, etag, op.text});
                ++run.report.sent;
            }
            nextServerOp();
            return;
        }
        if (op.kind == ServerOp::PutChange && error.kind == DavError::NotFound) {
            // Deleted there meanwhile, changed here: the change wins.
            ServerOp again = op;
            again.kind = ServerOp::PutNew;
            // Inserted at nextOp, so it goes out right after, with the same attempt count.
            run.ops.insert(run.nextOp, again);
            nextServerOp();
            return;
        }
        // With sendAttempts at three, the 412s on attempts 1 and 2 lead to a refetch, and a third
        // 412 ends the sync with the server's message.
        if (error.kind == DavError::PreconditionFailed && op.attempt < sendAttempts) {
            refetchAndResolve(op);
            return;
        }
    } catch (const DbError &dbError) {
        finish(QStringLiteral("The task file could not be written: %1").arg(dbError.what()));
        return;
    }
    // Any other error, including a 404 on a new put, ends the sync with the server's message.
    finish(error.message);
}

// Changed on the server since it was read: fetched again and merged.
void SyncEngine::refetchAndResolve(const ServerOp &op)
{
    // Uses the same multiget as the change fetch; an empty objects list is taken to mean the
    // server no longer has the object.
    m_client.fetch(m_run->account.listHref, {op.href}, [this, op](const FetchedObjects &fetched) {
        if (!m_run)
            return;
        if (!fetched.error.ok()) {
            finish(fetched.error.message);
            return;
        }
        Run &run = *m_run;
        // Kept in undelivered, the href stops finish from moving the token on and keeps ok false.
        if (!fetched.undelivered.isEmpty()) {
            // Not sent this time: the change waits for the next sync.
            run.undelivered.insert(DavHref::key(op.href));
            nextServerOp();
            return;
        }
        try {
            Transaction transaction(m_connection);
            VtodoWriter writer(m_connection);
            if (fetched.objects.isEmpty()) {
                // A delete that met a 412 and then finds nothing counts as done without another
                // request. A put is sent again as new, with its attempt raised.
                if (op.kind == ServerOp::Delete) {
                    SyncTaskStore::forgetHref(m_connection, op.href);
                } else {
                    ServerOp again = op;
                    again.kind = ServerOp::PutNew;
                    again.attempt = op.attempt + 1;
                    run.ops.insert(run.nextOp, again);
                }
            } else {
                const CalendarObject &object = fetched.objects.first();
                const Parsed theirs = parse(object.calendarData);
                readLocal();
                // The local tasks are read again, since tasks may have been written after the
                // plan.
                const VtodoTask *local = run.local.contains(op.taskId) ? &run.local[op.taskId] : nullptr;
                // An object that is no longer a task is left aside, and the op is dropped.
                if (!theirs.task) {
                    ++run.report.skipped;
                } else if (op.kind == ServerOp::Delete || !local) {
                    // Changed there after it was deleted here: it comes back.
                    SyncTaskStore::forgetHref(m_connection, op.href);
                    const std::optional<qint64> existing = run.byUid.contains(theirs.task->uid)
                        ? std::optional<qint64>(run.byUid[theirs.task->uid])
                        : std::nullopt;
                    takeFromServer(writer, *theirs.task, object, existing);
                } else {
                    // The base is the server copy the failed put was made against, so the new
                    // merge compares against it.
                    const Parsed base = op.base.isEmpty() ? Parsed{} : parse(op.base);
                    // mergeTask appends its op at the end of ops. The count taken here tells
                    // whether it did, and the move below then puts the op at nextOp.
                    const qsizetype before = run.ops.size();
                    mergeTask(writer, *local, *theirs.task, object, base.task, op.attempt + 1);
                    // The merged op goes next.
                    if (run.ops.size() > before)
                        run.ops.move(run.ops.size() - 1, run.nextOp);
                }
            }
            transaction.commit();
        } catch (const DbError &error) {
            finish(QStringLiteral("The task file could not be written: %1").arg(error.what()));
            return;
        }
        nextServerOp();
    });
}

void SyncEngine::finish(const QString &problem)
{
    // Taking the Run out clears m_run at once, so callbacks still pending return without acting.
    std::unique_ptr<Run> run = std::move(m_run);
    SyncReport report = run->report;
    report.problem = problem;
    report.undelivered = int(run->undelivered.size());
    report.ok = problem.isEmpty() && !report.needsConfirmation && report.undelivered == 0;
    // A run waiting for confirmation records nothing, so the stored token and result stay as they
    // were.
    if (!report.needsConfirmation) {
        try {
            // The token moves on only once the server's changes are in here.
            const bool changesIn =
                (problem.isEmpty() || run->nextOp > 0) && !run->keepToken && run->undelivered.isEmpty();
            // For example, a failure after at least one op was sent still stores the new token,
            // since the local plan was committed by then. A failure while listing or fetching
            // keeps the old one.
            const QString token = changesIn ? run->token : run->account.syncToken;
            SyncAccountStore::recordSync(m_connection, token, m_now(), report.summary());
        } catch (const DbError &error) {
            // A failed write of the summary only turns a good run into a failed one; an earlier
            // problem stays the one reported.
            if (report.ok) {
                report.ok = false;
                report.problem = QStringLiteral("The task file could not be written: %1").arg(error.what());
            }
        }
    }
    // Listeners hear of changed tasks even when a sync whose plan was committed later ends with a
    // problem, and they hear before done is called.
    if (!report.tasksChanged.isEmpty())
        emit tasksChanged(report.tasksChanged);
    run->done(report);
}
