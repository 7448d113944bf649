/*
 * Turns the program's arguments into a CommandLine. words() collects the arguments after the
 * program name, and parse() scans them for the first mode word, handing the file modes and the
 * sync mode to their own readers. Each reader writes the first problem it finds into line.problem
 * and stops, so a line that cannot be used is one whose problem is not empty; nothing is thrown.
 * usage() and versionText() give the texts printed for the help and version modes.
 */
#include "app/CommandLine.h"

#include "app/Module1.h"
#include "platform/AppIdentity.h"

namespace {

// The file after the mode word, and --from/--to anywhere after it.
void readFileWords(CommandLine &line, const QString &modeWord, const QStringList &words)
{
    // parse calls this only after meeting modeWord and stops there, so indexOf finds that same
    // first occurrence and at is never -1.
    const qsizetype at = words.indexOf(modeWord);
    // A following option counts as a missing file, so "--import-ics --from x" reports that a file
    // name is needed, as a mode word at the end does.
    if (at + 1 >= words.size() || words[at + 1].startsWith(QLatin1String("--"))) {
        line.problem = modeWord + QStringLiteral(" needs a file name");
        return;
    }
    line.file = words[at + 1];
    // Every word after the file must be --from or --to with a value. The value is taken whatever
    // it looks like and is not checked as a date here: "--from --to" sets from to "--to". When a
    // flag is repeated, the last value wins.
    for (qsizetype i = at + 2; i < words.size(); ++i) {
        const QString &word = words[i];
        if (word != QLatin1String("--from") && word != QLatin1String("--to")) {
            line.problem = QStringLiteral("unknown word: ") + word;
            return;
        }
        if (i + 1 >= words.size()) {
            line.problem = word + QStringLiteral(" needs a date (YYYY-MM-DD)");
            return;
        }
        (word == QLatin1String("--from") ? line.from : line.to) = words[++i];
    }
    // These run only after every word was read. For example, "--export-ics a.ics --from
    // 2024-01-01" leaves to empty and gets "--from and --to go together", while --import-ics with
    // any date is refused first.
    if (line.mode == CommandLine::Mode::ImportIcs && !(line.from.isEmpty() && line.to.isEmpty()))
        line.problem = QStringLiteral("--import-ics takes no dates");
    else if (line.from.isEmpty() != line.to.isEmpty())
        line.problem = QStringLiteral("--from and --to go together");
    else if (line.mode == CommandLine::Mode::ExportCsv && line.from.isEmpty())
        line.problem = QStringLiteral("--export-csv needs --from and --to");
}

void readSyncWords(CommandLine &line, const QStringList &words)
{
    // This is the word after --sync. It is taken as the URL only when it does not start with "--",
    // so the URL stays optional.
    qsizetype i = words.indexOf(QStringLiteral("--sync")) + 1;
    if (i < words.size() && !words[i].startsWith(QLatin1String("--")))
        line.serverUrl = words[i++];
    bool userGiven = false;
    for (; i < words.size(); ++i) {
        const QString &word = words[i];
        if (word == QLatin1String("--user")) {
            if (i + 1 >= words.size()) {
                line.problem = QStringLiteral("--user needs a name");
                return;
            }
            line.user = words[++i];
            userGiven = true;
        } else if (word == QLatin1String("--password-stdin")) {
            line.passwordOnStdin = true;
        } else if (word == QLatin1String("--yes")) {
            line.yes = true;
        } else {
            line.problem = QStringLiteral("unknown word: ") + word;
            return;
        }
    }
    // A URL without --user is accepted; only a user without a URL is refused.
    if (userGiven && line.serverUrl.isEmpty())
        line.problem = QStringLiteral("--user goes with the server's URL");
}

} // namespace

CommandLine CommandLine::parse(const QStringList &words)
{
    CommandLine line;
    // This is worked out from all the words joined by spaces, before any mode is chosen, so it is
    // set whatever mode the line turns out to have.
    line.startMinimized = Module1::hasMinimizeSwitch(words.join(QLatin1Char(' ')));
    // The first mode word wins; a window start ignores what it does not know.
    for (const QString &word : words) {
        // A help word before any other mode word wins: "--help --export-ics f" gives Help, and the
        // file words are never read.
        if (word == QLatin1String("--help") || word == QLatin1String("-h")) {
            line.mode = Mode::Help;
            break;
        }
        if (word == QLatin1String("--version")) {
            line.mode = Mode::Version;
            break;
        }
        if (word == QLatin1String("--export-ics") || word == QLatin1String("--import-ics")
            || word == QLatin1String("--export-csv")) {
            line.mode = word == QLatin1String("--export-ics")   ? Mode::ExportIcs
                : word == QLatin1String("--import-ics") ? Mode::ImportIcs
                                                        : Mode::ExportCsv;
            readFileWords(line, word, words);
            break;
        }
        if (word == QLatin1String("--sync")) {
            line.mode = Mode::Sync;
            readSyncWords(line, words);
            break;
        }
    }
    // With no mode word, mode keeps its default and problem stays empty.
    return line;
}

QStringList CommandLine::words(int argc, char *argv[])
{
    QStringList list;
    // Index 0 is the program's own name. Each argument is decoded with the locale's 8-bit
    // encoding.
    for (int i = 1; i < argc; ++i)
        list << QString::fromLocal8Bit(argv[i]);
    return list;
}

QString CommandLine::usage()
{
    return QStringLiteral(
        "Usage: dayloom [-m]\n"
        "       dayloom --export-ics FILE [--from YYYY-MM-DD --to YYYY-MM-DD]\n"
        "       dayloom --import-ics FILE\n"
        "       dayloom --export-csv FILE --from YYYY-MM-DD --to YYYY-MM-DD\n"
        "       dayloom --sync [URL --user NAME] [--password-stdin] [--yes]\n"
        "       dayloom --help | --version\n"
        "\n"
        "Dayloom keeps a list of tasks with reminders.\n"
        "\n"
        "  -m          start in the tray (the notification area) instead of showing the window\n"
        "  --help      show this text and exit\n"
        "  --version   show the version and exit\n"
        "  --export-ics FILE  write the tasks (those due in the range, both days included) as iCalendar\n"
        "  --import-ics FILE  add or update tasks from an iCalendar file (.ics)\n"
        "  --export-csv FILE  write the tasks due in the range as CSV, as the Export window does\n"
        "  --sync [URL]       sync the tasks with the CalDAV task list of the file's account; with a\n"
        "                     server URL (and --user), sets that account first: the URL of a task list,\n"
        "                     or of the server when it has one task list. The password comes from the\n"
        "                     system's keychain, or from standard input with --password-stdin. A first\n"
        "                     sync that would send more than 1,000 tasks needs --yes.\n"
        "The file commands need no display, print one line and exit with 0, or with 1 and the\n"
        "reason on standard error (2 for a command line they cannot read). A running Dayloom\n"
        "shows their changes at its next tick.\n"
        "\n"
        "The tasks are kept in TaskDetails.mdb: beside the program when a TaskDetails.mdb or its\n"
        "safety copy TaskDetails_backup.snb is there, otherwise in the per-user data folder\n"
        "($XDG_DATA_HOME/Dayloom, usually ~/.local/share/Dayloom), made on the first start.\n"
        "A second start for the same task file brings the running Dayloom to the front.\n");
}

QString CommandLine::versionText()
{
    // The line ends in a newline, as the usage text does, so both can be printed as they are.
    return QLatin1String(AppIdentity::name) + QLatin1Char(' ') + QLatin1String(AppIdentity::version)
        + QLatin1Char('\n');
}
