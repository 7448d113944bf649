#include "app/Module1.h"

#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/FileCommand.h"
#include "app/SyncCommand.h"
#include "app/frmTaskManager.h"
#include "platform/AppContext.h"
#include "platform/ArtworkCache.h"
#include "platform/DesktopNotifier.h"
#include "platform/AppIdentity.h"
#include "platform/AutostartEntry.h"
#include "platform/Clock.h"
#include "platform/EventGuard.h"
#include "platform/QtDialogs.h"
#include "platform/QtTrayIcon.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

namespace Module1 {

bool StartMinimized = false;

namespace {

// How long a running program may take to answer a later start.
constexpr int handOverTimeoutMs = 2000;

const QString showRequest = QStringLiteral("show");
const QString pingRequest = QStringLiteral("ping");

int runWindow(int argc, char *argv[], const CommandLine &line)
{
    QApplication app(argc, argv);
    nameTheApplication();
    QGuiApplication::setDesktopFileName(QLatin1String(AppIdentity::id));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/assets/app_icon.svg")));
    // Only closing the main window ends the program, also while it sits in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    StartMinimized = line.startMinimized;

    SystemClock clock;
    QtDialogs dialogs;
    const DataFolder folder = DataFolder::locate(QApplication::applicationDirPath(), DataFolder::userDataDir());

    // A program already open on this task file takes over: it comes to the
    // front, or with "-m" stays where it is.
    SingleInstance instance(folder.databasePath());
    switch (instance.ask(StartMinimized ? pingRequest : showRequest, handOverTimeoutMs)) {
    case SingleInstance::Outcome::HandedOver:
        return 0;
    case SingleInstance::Outcome::NoAnswer:
        dialogs.message(QStringLiteral("Dayloom seems to be running already for %1, but it does not answer.\n\n"
                                       "Wait a moment and try again, or end that Dayloom first.")
                            .arg(QDir::toNativeSeparators(folder.databasePath())));
        return 1;
    case SingleInstance::Outcome::Untrusted:
        // Nothing was handed over: this start is the user's window.
        QTextStream(stderr) << "dayloom: " << instance.problem() << " This start opens its own window." << Qt::endl;
        break;
    case SingleInstance::Outcome::NoneRunning:
        break;
    }
    // Without the socket the program still works; only a second start is not caught.
    instance.listen(nullptr);

    if (const std::optional<QString> failure = folder.prepare()) {
        dialogs.message(*failure);
        return 1;
    }

    // Declared before the main window, which removes its icon as it goes.
    QtTrayIcon tray;
    const AutostartEntry autostart = AutostartEntry::forThisUser();
    AppContext context{folder.path(), clock, dialogs,
                       [] {
                           QApplication::closeAllWindows();
                           QCoreApplication::exit(1);
                       },
                       &tray};
    context.autostart = &autostart;
    context.artworkFolder = ArtworkCache::userFolder();
    const DesktopNotifier notifier;
    context.notifier = &notifier;

    frmTaskManager mainWindow(context);
    QObject::connect(&mainWindow, &frmTaskManager::unloaded, &app, [] { QCoreApplication::exit(0); });
    QObject::connect(&instance, &SingleInstance::requested, &mainWindow,
                     [&](const QString &request, const SingleInstance::Reply &reply) {
                         if (request == showRequest)
                             EventGuard::run(context, [&] { mainWindow.bringToFront(); });
                         if (SyncCommand::serve(mainWindow.syncScheduler(), request, reply))
                             return;
                         reply(QStringLiteral("ok"));
                     });
    bool loaded = false;
    EventGuard::run(context, [&] { loaded = mainWindow.showModeless(); });
    if (!loaded || context.ending)
        return 1;
    return QApplication::exec();
}

// The file modes: no window, so no display is needed.
int runFileCommand(int argc, char *argv[], const CommandLine &line)
{
    QCoreApplication app(argc, argv);
    nameTheApplication();
    QTextStream out(stdout);
    QTextStream err(stderr);
    const DataFolder folder = DataFolder::locate(QCoreApplication::applicationDirPath(), DataFolder::userDataDir());
    if (const std::optional<QString> failure = folder.prepare()) {
        err << "dayloom: " << *failure << Qt::endl;
        return FileCommand::failed;
    }
    if (line.mode == CommandLine::Mode::Sync) {
        QTextStream in(stdin);
        return SyncCommand::run(line, folder.databasePath(), in, out, err);
    }
    return FileCommand::run(line, folder.databasePath(), out, err);
}

} // namespace

// Fixed for good: changing them would move the user's tasks and settings.
void nameTheApplication()
{
    QCoreApplication::setApplicationName(QLatin1String(AppIdentity::name));
    QCoreApplication::setOrganizationName(QString());
    QCoreApplication::setApplicationVersion(QLatin1String(AppIdentity::version));
}

bool hasMinimizeSwitch(const QString &commandLine)
{
    const QStringList words = commandLine.split(QLatin1Char(' '));
    return words.contains(QStringLiteral("-m"));
}

int Main(int argc, char *argv[])
{
    // Read before any window object exists: --help needs no display.
    const CommandLine line = CommandLine::parse(CommandLine::words(argc, argv));
    switch (line.mode) {
    case CommandLine::Mode::Help:
        QTextStream(stdout) << CommandLine::usage();
        return 0;
    case CommandLine::Mode::Version:
        QTextStream(stdout) << CommandLine::versionText();
        return 0;
    case CommandLine::Mode::ExportIcs:
    case CommandLine::Mode::ImportIcs:
    case CommandLine::Mode::ExportCsv:
    case CommandLine::Mode::Sync:
        return runFileCommand(argc, argv, line);
    case CommandLine::Mode::Window:
        break;
    }
    return runWindow(argc, argv, line);
}

} // namespace Module1
