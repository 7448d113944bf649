// dayloom-newdb PATH: creates a new, empty Dayloom database file.
#include "newdb/NewDatabase.h"
#include "store/DbError.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    // Exactly one argument is expected, since args[0] is the program itself. The exit code is 2
    // for wrong usage, 1 for a DbError from create and 0 on success.
    if (args.size() != 2) {
        err << "usage: dayloom-newdb PATH\n"
               "Creates a new Dayloom database file at PATH; an existing file is never touched.\n";
        return 2;
    }
    try {
        NewDatabase::create(args[1]);
    } catch (const DbError &error) {
        err << "dayloom-newdb: " << error.description() << '\n';
        return 1;
    }
    // Reached only when create returned without throwing.
    QTextStream(stdout) << "created " << args[1] << '\n';
    return 0;
}
