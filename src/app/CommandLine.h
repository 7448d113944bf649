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
    };

    Mode mode = Mode::Window;
    bool startMinimized = false;
    // For the file modes: the file and the due-date range as typed.
    QString file;
    QString from;
    QString to;
    // Set when the words of a file mode do not fit it.
    QString problem;

    // Whether the mode works on a file without a window.
    bool isFileMode() const { return mode == Mode::ExportIcs || mode == Mode::ImportIcs || mode == Mode::ExportCsv; }

    // WORDS are the arguments after the program's name.
    static CommandLine parse(const QStringList &words);
    // The arguments of a C main(), after the program's name.
    static QStringList words(int argc, char *argv[]);
    static QString usage();
    static QString versionText();
};
