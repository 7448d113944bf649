/*
 * Decides one task's sync action from how each side stands against the last synced copy, and
 * merges two copies of its fields against that copy, all without network or storage. decide
 * returns an action, and merge settles each field separately, listing which side must take the
 * merged value.
 */
#include "sync/SyncRules.h"

#include <QSet>

namespace SyncRules {

Action decide(Side local, Side server, bool known)
{
    // Without a last synced copy, Unchanged and Changed count alike, so only Absent is told apart
    // and no action deletes anything.
    if (!known) {
        if (local == Side::Absent)
            return server == Side::Absent ? Action::Nothing : Action::TakeFromServer;
        return server == Side::Absent ? Action::SendToServer : Action::Merge;
    }
    switch (local) {
    case Side::Absent:
        // Deleted here: a change on the server wins and the task comes back.
        if (server == Side::Absent)
            return Action::Forget;
        return server == Side::Unchanged ? Action::DeleteOnServer : Action::TakeFromServer;
    case Side::Unchanged:
        if (server == Side::Absent)
            return Action::DeleteLocal;
        return server == Side::Unchanged ? Action::Nothing : Action::TakeFromServer;
    case Side::Changed:
        // Deleted on the server but changed here: the change wins.
        if (server == Side::Absent || server == Side::Unchanged)
            return Action::SendToServer;
        return Action::Merge;
    }
    // Reached only if Side holds a value outside its three members.
    return Action::Nothing;
}

Merged merge(const std::optional<Fields> &base, const Fields &local, const Fields &server,
             const QDateTime &localModified, const QDateTime &serverModified)
{
    // An invalid time on either side, or equal times, leaves this false, so a field changed on
    // both sides to different values takes the server's value.
    const bool localIsLater = localModified.isValid() && serverModified.isValid() && localModified > serverModified;
    // Names from all three copies are compared, so a field removed on one side is still seen, as
    // empty.
    QSet<QString> names;
    for (const Fields *side : {&local, &server})
        for (auto it = side->cbegin(); it != side->cend(); ++it)
            names.insert(it.key());
    if (base)
        for (auto it = base->cbegin(); it != base->cend(); ++it)
            names.insert(it.key());

    Merged merged;
    QStringList sorted(names.cbegin(), names.cend());
    // Sorted so toLocal and toServer come out in the same order on every run.
    sorted.sort();
    for (const QString &name : std::as_const(sorted)) {
        const QString mine = local.value(name);
        const QString theirs = server.value(name);
        QString value;
        // Example with base DUE=1, local DUE=1 and server DUE=2: the local value equals the base,
        // so 2 is taken, and DUE goes into toLocal only.
        if (mine == theirs)
            value = mine;
        else if (base && base->value(name) == mine)
            value = theirs;
        else if (base && base->value(name) == theirs)
            value = mine;
        else
            value = localIsLater ? mine : theirs;
        // An empty value is left out of fields, as a missing field already means empty.
        if (!value.isEmpty())
            merged.fields.insert(name, value);
        if (value != mine)
            merged.toLocal << name;
        if (value != theirs)
            merged.toServer << name;
    }
    return merged;
}

} // namespace SyncRules
