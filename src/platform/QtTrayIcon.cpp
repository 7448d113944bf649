/*
 * Adapts QSystemTrayIcon to TrayIcon. show sets the icon, tooltip and context menu before showing
 * it, and remove hides it and drops the menu. Each activation is re-emitted as activated, with its
 * reason mapped to TrayIcon's report values.
 */
#include "platform/QtTrayIcon.h"

namespace {

int reportOf(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return TrayIcon::leftClick;
    case QSystemTrayIcon::DoubleClick:
        return TrayIcon::leftDoubleClick;
    // Context clicks, middle clicks and unknown reasons all become otherMouseReport.
    default:
        return TrayIcon::otherMouseReport;
    }
}

} // namespace

QtTrayIcon::QtTrayIcon(QObject *parent)
    : TrayIcon(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { emit activated(reportOf(reason)); });
}

bool QtTrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::show(const QIcon &icon, const QString &toolTip, QMenu *menu)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(toolTip);
    m_icon.setContextMenu(menu);
    m_icon.show();
}

void QtTrayIcon::setToolTip(const QString &toolTip)
{
    m_icon.setToolTip(toolTip);
}

void QtTrayIcon::remove()
{
    m_icon.hide();
    m_icon.setContextMenu(nullptr);
}
