/*
 * Sends a notification as a freedesktop.org Notify call on the session D-Bus when built with D-Bus
 * support; otherwise notify does nothing.
 */
#include "platform/DesktopNotifier.h"

#include "platform/AppIdentity.h"

#ifdef DAYLOOM_HAVE_DBUS
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QVariantMap>
#endif

void DesktopNotifier::notify(const QString &summary, const QString &body) const
{
#ifdef DAYLOOM_HAVE_DBUS
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QString id = QString::fromLatin1(AppIdentity::id);
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), id);
    // Notify's arguments in order: program name, 0 for a new notification rather than a
    // replacement, the program id as icon, summary, body, no actions, the hints, and -1 for the
    // server's default timeout.
    call << QString::fromLatin1(AppIdentity::name) << uint(0) << id << summary << body << QStringList() << hints
         << int(-1);
    // Asynchronous, and the answer (or the error without a service) is not awaited.
    bus.asyncCall(call);
#else
    Q_UNUSED(summary);
    Q_UNUSED(body);
#endif
}
