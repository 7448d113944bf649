// Runs every benchmark and prints the figures against their references
// measured in the same run, then the scaling table.
//   bench_dayloom [benchmark options] DATAFOLDER
#include "BenchSuites.h"
#include "ResultTable.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The last argument is the data folder unless it starts with '-'; --argc drops it so
    // benchmark::Initialize does not read it as an option.
    const QString root = argc > 1 && argv[argc - 1][0] != '-' ? QString::fromLocal8Bit(argv[--argc])
                                                               : QStringLiteral("bench-data");
    BenchSets sets;
    sets.dataRoot = QDir(root).absolutePath();
    // The scratch folder sits beside the data folder; it is made before canonicalPath, which
    // returns an empty string for a path that does not exist.
    sets.scratchRoot = QDir(sets.dataRoot).filePath(QStringLiteral("../scratch"));
    QDir().mkpath(sets.scratchRoot);
    sets.scratchRoot = QDir(sets.scratchRoot).canonicalPath();
    sets.log = QDir(sets.scratchRoot).filePath(QStringLiteral("programs.log"));
    // Removed so the log holds only this run's helper output.
    QFile::remove(sets.log);
    // The helper programs inherit a private runtime folder, as Qt wants it.
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir(sets.scratchRoot).filePath(QStringLiteral("runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
    }
    // Made only after the environment is set, so the offscreen platform and runtime folder apply
    // to it.
    QApplication app(argc, argv);
    sets.binDir = QCoreApplication::applicationDirPath();

    std::fprintf(stderr, "Making the data sets that are missing in %s ...\n", qPrintable(sets.dataRoot));
    // Makes each missing scaling data set before any benchmark needs it.
    for (const int tasks : scalingSizes)
        sets.tasks(tasks);
    BenchData::reminderDatabase(sets.dataRoot, 10000, 100);
    BenchData::reminderDatabase(sets.dataRoot, 10, 100);

    ResultTable table;
    GridBench::add(sets, table);
    StartBench::add(sets, table);
    ReminderBench::add(sets, table);
    SaveBench::add(sets, table);
    ListBench::add(sets, table);
    ExportBench::add(sets, table);
    IcalBench::add(sets, table);

    // Runs after every suite has registered its benchmarks; the table receives the results.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks(&table);
    // Memory is measured after, and outside of, the timed runs.
    StartBench::measureMemory(sets, table);
    return table.print() ? 0 : 1;
}
