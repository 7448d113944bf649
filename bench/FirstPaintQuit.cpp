/*
 * An application-wide event filter spots the first paint of a top-level window, then queues an
 * exit for when the event loop gets back to it.
 */
#include "FirstPaintQuit.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

void FirstPaintQuit::install()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new FirstPaintQuit(app));
}

bool FirstPaintQuit::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_seen && event->type() == QEvent::Paint && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->isWindow()) {
        m_seen = true;
        // Queued: runs once this paint, children included, has been flushed.
        QMetaObject::invokeMethod(
            this,
            [] {
                std::fflush(nullptr);
                // _Exit skips destructors and atexit handlers, so buffered output is flushed by
                // hand first.
                std::_Exit(0);
            },
            Qt::QueuedConnection);
    }
    // Returning false lets every event, including that paint, go on as usual.
    return false;
}
