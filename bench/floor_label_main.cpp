// The floor of a start with text: the minimal program's window with one
// label, so that the fonts' first use (font database, first font engine,
// shaping) is in it. Reported beside the floor, not a target's reference.
#include "FirstPaintQuit.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    FirstPaintQuit::install();
    QWidget window;
    window.setFixedSize(677, 512);
    QLabel label(QStringLiteral("Tasks and reminders"), &window);
    label.move(12, 12);
    window.show();
    return QApplication::exec();
}
