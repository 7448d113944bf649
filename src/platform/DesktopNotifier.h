#pragma once

#include <QString>

// Desktop notifications (freedesktop.org, over the session D-Bus). Sending
// never waits and never fails: without a session bus or a notification
// service the notification is simply not shown.
class DesktopNotifier
{
public:
    // Shows SUMMARY with BODY, under the program's name and icon.
    void notify(const QString &summary, const QString &body) const;
};
