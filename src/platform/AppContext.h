#pragma once

#include <QString>
#include <functional>

class AutostartEntry;
class Clock;
class DesktopNotifier;
class Dialogs;
class TrayIcon;

// What every window is handed: the program folder and the seams.
struct AppContext
{
    QString programDir;
    Clock &clock;
    Dialogs &dialogs;
    // Ends the program in order after an unexpected error.
    std::function<void()> endProgram;
    // The notification-area icon; none means the desktop has no tray.
    TrayIcon *tray = nullptr;
    // Desktop notifications of reminders; none in tests of the windows.
    const DesktopNotifier *notifier = nullptr;
    // Starting with the desktop; none where it cannot be switched.
    const AutostartEntry *autostart = nullptr;
    // The file of the windows' settings (size, place, choices); empty: the
    // user's own, where QSettings keeps them for the program.
    QString settingsFile = {};
    // Where pictures drawn from the artwork are kept between starts; empty:
    // drawn at every start.
    QString artworkFolder = {};
    // Set once an unexpected error has been reported; later ones stay quiet.
    bool ending = false;
};
