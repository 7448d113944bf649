#include "app/Module1.h"

#include "app/frmTaskManager.h"
#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/EventGuard.h"
#include "platform/QtDialogs.h"
#include "platform/QtTrayIcon.h"

#include <QApplication>

namespace Module1 {

bool StartMinimized = false;

bool hasMinimizeSwitch(const QString &commandLine)
{
    const QStringList words = commandLine.split(QLatin1Char(' '));
    return words.contains(QStringLiteral("-m"));
}

int Main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Dayloom"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/app_icon.svg")));
    // Only closing the main window ends the program, also while it sits in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    QStringList words = QApplication::arguments();
    words.removeFirst();
    StartMinimized = hasMinimizeSwitch(words.join(QLatin1Char(' ')));

    SystemClock clock;
    QtDialogs dialogs;
    // Declared before the main window, which removes its icon as it goes.
    QtTrayIcon tray;
    AppContext context{QApplication::applicationDirPath(), clock, dialogs,
                       [] {
                           QApplication::closeAllWindows();
                           QCoreApplication::exit(1);
                       },
                       &tray};

    frmTaskManager mainWindow(context);
    QObject::connect(&mainWindow, &frmTaskManager::unloaded, &app, [] { QCoreApplication::exit(0); });
    bool loaded = false;
    EventGuard::run(context, [&] { loaded = mainWindow.showModeless(); });
    if (!loaded || context.ending)
        return 1;
    return QApplication::exec();
}

} // namespace Module1
