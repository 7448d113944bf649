// Dayloom exactly as it starts, ending at the first paint of its main
// window. It must lie in the program folder beside the database.
#include "FirstPaintQuit.h"

#include "app/Module1.h"

#include <QCoreApplication>

namespace {
void watchFirstPaint()
{
    FirstPaintQuit::install();
}
} // namespace

// Runs while Module1::Main constructs its application object.
Q_COREAPP_STARTUP_FUNCTION(watchFirstPaint)

int main(int argc, char *argv[])
{
    return Module1::Main(argc, argv);
}
