#include "app/CommandLine.h"

#include "app/Module1.h"
#include "platform/AppIdentity.h"

CommandLine CommandLine::parse(const QStringList &words)
{
    CommandLine line;
    line.startMinimized = Module1::hasMinimizeSwitch(words.join(QLatin1Char(' ')));
    // The first mode word wins; a window start ignores what it does not know.
    for (const QString &word : words) {
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            line.mode = Mode::Help;
            break;
        }
        if (word == QLatin1String("--version")) {
            line.mode = Mode::Version;
            break;
        }
    }
    return line;
}

QStringList CommandLine::words(int argc, char *argv[])
{
    QStringList list;
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: dayloom [-m]\n"
        "       dayloom --help | --version\n"
        "\n"
        "Dayloom keeps a list of tasks with reminders.\n"
        "\n"
        "  -m          start in the tray (the notification area) instead of showing the window\n"
        "  --help      show this text and exit\n"
        "  --version   show the version and exit\n"
        "\n"
        "The tasks are kept in TaskDetails.mdb: beside the program when a TaskDetails.mdb or its\n"
        "safety copy TaskDetails_backup.snb is there, otherwise in the per-user data folder\n"
        "($XDG_DATA_HOME/Dayloom, usually ~/.local/share/Dayloom), made on the first start.\n"
        "A second start for the same task file brings the running Dayloom to the front.\n");
}

QString CommandLine::versionText()
{
    return QLatin1String(AppIdentity::name) + QLatin1Char(' ') + QLatin1String(AppIdentity::version)
        + QLatin1Char('\n');
}
