#pragma once

#include <QList>
#include <QtGlobal>

// What a window changed in the task list, so that whoever shows the list
// can bring it up to date: the keys of the tasks concerned and how.
struct TaskChange
{
    enum class Kind {
        Added,    // new tasks
        Updated,  // tasks changed in place (texts, status, reminder)
        Removed,  // tasks deleted
        Reloaded, // anything may have changed (a restore, a failure): read it all again
    };

    Kind kind = Kind::Reloaded;
    QList<qint64> taskIds;

    static TaskChange reloaded() { return {}; }
};
