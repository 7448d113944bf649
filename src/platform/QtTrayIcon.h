/*
 * Declares a TrayIcon that holds its QSystemTrayIcon by value, so the system icon lives and dies
 * with this object.
 */
#pragma once

#include "platform/TrayIcon.h"

#include <QSystemTrayIcon>

// The tray icon over QSystemTrayIcon.
class QtTrayIcon final : public TrayIcon
{
    Q_OBJECT
public:
    explicit QtTrayIcon(QObject *parent = nullptr);

    bool isAvailable() const override;
    void show(const QIcon &icon, const QString &toolTip, QMenu *menu) override;
    void remove() override;
    void setToolTip(const QString &toolTip) override;

private:
    QSystemTrayIcon m_icon;
};
