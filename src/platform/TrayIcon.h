#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;

// The tray seam: one icon with a tooltip and a menu in the desktop's
// notification area, and the activations that come from it.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // The reports, numbered as the shell numbers its mouse messages. Trays
    // that speak StatusNotifierItem report only a single activation; XEmbed
    // trays report a single click before a double click.
    static constexpr int leftClick = 514;
    static constexpr int leftDoubleClick = 515;
    static constexpr int otherMouseReport = 517;

    using QObject::QObject;

    // False where the desktop has no notification area.
    virtual bool isAvailable() const = 0;
    // MENU (owned by the caller, may be null) is the icon's context menu.
    virtual void show(const QIcon &icon, const QString &toolTip, QMenu *menu) = 0;
    virtual void remove() = 0;
    // Changes the shown icon's tooltip.
    virtual void setToolTip(const QString &toolTip) = 0;

signals:
    void activated(int report);
};
