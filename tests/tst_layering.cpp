#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

// The windows say what they changed and the main window decides what to do:
// no folder under src/ but app/ may reach into app/.
class TestLayering : public QObject
{
    Q_OBJECT
private slots:
    void nothingOutsideAppIncludesApp();
};

void TestLayering::nothingOutsideAppIncludesApp()
{
    const QString src = QStringLiteral(DAYLOOM_SOURCE_DIR "/src");
    const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*["<]app/)"),
                                     QRegularExpression::MultilineOption);
    QStringList offenders;
    int scanned = 0;
    QDirIterator files(src, {QStringLiteral("*.h"), QStringLiteral("*.cpp"), QStringLiteral("*.in")}, QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString relative = QDir(src).relativeFilePath(path);
        if (relative.startsWith(QLatin1String("app/")))
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++scanned;
        if (include.match(QString::fromUtf8(file.readAll())).hasMatch())
            offenders << relative;
    }
    // The walk really saw the window folders.
    QVERIFY(scanned > 20);
    QVERIFY2(offenders.isEmpty(), qPrintable(offenders.join(QStringLiteral(", "))));
}

QTEST_GUILESS_MAIN(TestLayering)
#include "tst_layering.moc"
