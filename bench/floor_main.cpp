// The floor of a start: a minimal Qt program that shows one window of the
// main window's size and ends at its first paint.
#include "FirstPaintQuit.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FirstPaintQuit::install();
    QWidget window;
    window.setFixedSize(677, 512);
    window.show();
    return QApplication::exec();
}
