#pragma once

#include <QString>
#include <functional>

class Clock;
class Dialogs;

// What every window is handed: the program folder and the seams.
struct AppContext
{
    QString programDir;
    Clock &clock;
    Dialogs &dialogs;
    // Ends the program in order after an unexpected error.
    std::function<void()> endProgram;
    // Set once an unexpected error has been reported; later ones stay quiet.
    bool ending = false;
};
