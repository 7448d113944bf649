#pragma once

#include <QStringList>

// Startup: reads the command line and brings up the main window.
namespace Module1 {

// True when the command line holds the switch "-m"; read and cleared by the
// main window's load step.
extern bool StartMinimized;

// The "-m" rule: the command-line text split at single blanks, one word
// equal to "-m" exactly.
bool hasMinimizeSwitch(const QString &commandLine);

// The names that place the settings and the per-user data folder.
void nameTheApplication();

int Main(int argc, char *argv[]);

} // namespace Module1
