#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for, read before any window exists. Words the
// program does not know are ignored.
struct CommandLine
{
    enum class Mode {
        Window,  // the main window (in the tray with "-m")
        Help,    // --help: usage on standard output
        Version, // --version
        ExportIcs, // --export-ics FILE [--from DATE --to DATE]
        ImportIcs, // --import-ics FILE
        ExportCsv, // --export-csv FILE --from DATE --to DATE
        Sync,      // --sync [URL] [--user NAME] [--password-stdin] [--yes]
    };

    Mode mode = Mode::Window;
    bool startMinimized = false;
    // For the file modes: the file and the due-date range as typed.
    QString file;
    QString from;
    QString to;
    // For --sync: the server (empty: the account of the file), the user,
    // whether the password comes on standard input, and whether many new
    // tasks may be sent without asking.
    QString serverUrl;
    QString user;
    bool passwordOnStdin = false;
    bool yes = false;
    // Set when the words of a file mode do not fit it.
    QString problem;

    // Whether the mode works on a file without a window.
    bool isFileMode() const
    {
        return mode == Mode::ExportIcs || mode == Mode::ImportIcs || mode == Mode::ExportCsv || mode == Mode::Sync;
    }

    // WORDS are the arguments after the program's name.
    static CommandLine parse(const QStringList &words);
    // The arguments of a C main(), after the program's name.
    static QStringList words(int argc, char *argv[]);
    static QString usage();
    static QString versionText();
};
