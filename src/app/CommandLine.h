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
    };

    Mode mode = Mode::Window;
    bool startMinimized = false;

    // WORDS are the arguments after the program's name.
    static CommandLine parse(const QStringList &words);
    // The arguments of a C main(), after the program's name.
    static QStringList words(int argc, char *argv[]);
    static QString usage();
    static QString versionText();
};
