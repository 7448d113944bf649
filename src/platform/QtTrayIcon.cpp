#include "platform/QtTrayIcon.h"

QtTrayIcon::QtTrayIcon(QObject *parent)
    : TrayIcon(parent)
{
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        emit activated(reason == QSystemTrayIcon::DoubleClick ? leftDoubleClick : otherMouseReport);
    });
}

bool QtTrayIcon::isAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void QtTrayIcon::show(const QIcon &icon, const QString &toolTip)
{
    m_icon.setIcon(icon);
    m_icon.setToolTip(toolTip);
    m_icon.show();
}

void QtTrayIcon::remove()
{
    m_icon.hide();
}
