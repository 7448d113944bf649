#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

// The tray seam: one icon with a tooltip in the desktop's notification area,
// and the mouse reports that come from it.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // The reports, numbered as the shell numbers them: a left double click,
    // and every other mouse report (moves, single clicks, the right button).
    static constexpr int leftDoubleClick = 515;
    static constexpr int otherMouseReport = 517;

    using QObject::QObject;

    // False where the desktop has no notification area.
    virtual bool isAvailable() const = 0;
    virtual void show(const QIcon &icon, const QString &toolTip) = 0;
    virtual void remove() = 0;

signals:
    void activated(int report);
};
