#pragma once

#include <QObject>

// Ends the process as soon as the first window has been painted: the whole
// paint of that window, its children included, and nothing after it (no
// teardown), so that a process's cost is its start to its first paint.
class FirstPaintQuit final : public QObject
{
    Q_OBJECT
public:
    // Watches every event of the running application.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    using QObject::QObject;
    bool m_seen = false;
};
