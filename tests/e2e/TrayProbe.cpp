// Exits 0 when the X display has a system tray that Qt can put an icon into
// (an owner of the _NET_SYSTEM_TRAY_S0 selection), 1 otherwise.
#include <QApplication>
#include <QSystemTrayIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    return QSystemTrayIcon::isSystemTrayAvailable() ? 0 : 1;
}
