/*
 * Qt Test checks on the task manager's main window: how its controls move when it grows, how its
 * place is restored from and saved to an INI settings file, a saved screenshot with overlap
 * checks, and how drawn artwork and picture buttons are kept in a folder between starts. Each test
 * builds a throwaway database, a TestContext pointing at it and a frmTaskManager, and calls
 * Form_Load before measuring. The artwork tests start a fresh window per call over the same
 * database, so each start finds whatever the previous one left in the folder. A window started
 * with no artwork folder gives the reference picture that every cached start must match pixel for
 * pixel.
 */
#include "MainWindowFixture.h"
#include "platform/PictureButton.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QDateEdit>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

namespace {

// The window's starting and minimum size; resize growth is measured from it, and it also bounds
// the byte size of a whole kept picture.
const QSize least(677, 512);

// Centres SIZE on the primary screen and keeps the screen's own offset; on a 1920x1080 screen at
// the origin, 677x512 gives a top-left of (621, 284) by integer division.
QRect centred(const QSize &size)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    return QRect(QPoint(screen.x() + (screen.width() - size.width()) / 2,
                        screen.y() + (screen.height() - size.height()) / 2),
                 size);
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    void growsAroundTheList_data();
    void growsAroundTheList();
    void placeRestored_data();
    void placeRestored();
    void placeSavedOnClose();
    void picture();
    void artworkKeptBetweenStarts_data();
    void artworkKeptBetweenStarts();
    void pictureButtonsKept_data();
    void pictureButtonsKept();
};

void TestWindow::growsAroundTheList_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("least") << least;
    QTest::newRow("wider") << QSize(900, 512);
    QTest::newRow("taller") << QSize(677, 700);
    QTest::newRow("both") << QSize(1000, 800);
}

// Forty tasks fill the grid with rows, so both the extra viewport height and the column widths
// after a later refill are measured on a populated grid.
void TestWindow::growsAroundTheList()
{
    QFETCH(QSize, size);
    MainWindowFixture f;
    for (int i = 0; i < 40; ++i)
        f.db.addTask(QStringLiteral("task %1").arg(i), QDate(2024, 3, 7));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    QCOMPARE(w.size(), least);
    QCOMPARE(w.minimumSize(), least);
    // Places of the direct children before the resize, keyed by widget, so each control is
    // compared with its own starting rectangle.
    const auto before = [&w] {
        QHash<QWidget *, QRect> places;
        for (QWidget *child : w.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            places.insert(child, child->geometry());
        return places;
    }();
    const int viewHeight = w.MSFlexGrid1->viewport()->height();
    w.resize(size);
    QCOMPARE(w.size(), size);
    // For the "both" row (1000x800), wider is 323 and taller 288: the grid keeps its corner and
    // grows by both, the bottom controls move down 288 and the top-right ones move right 323.
    const int wider = size.width() - least.width();
    const int taller = size.height() - least.height();
    QCOMPARE(w.MSFlexGrid1->geometry(), before[w.MSFlexGrid1].adjusted(0, 0, wider, taller));
    for (QWidget *control : std::initializer_list<QWidget *>{w.txtSubject, w.txtNotes, w.cmbReminderType, w.btnAddTask,
                                                             w.btnHelp, w.chkReminder})
        QCOMPARE(control->geometry(), before[control].translated(0, taller));
    for (QWidget *control : std::initializer_list<QWidget *>{w.txtFilter, w.lblDatetime, w.chkShowCompleted})
        QCOMPARE(control->geometry(), before[control].translated(wider, 0));
    // Only column 1 takes the extra width, converted from pixels to twips; the list gives each
    // column's width at least size, indexed by column.
    QCOMPARE(w.MSFlexGrid1->colWidth(1), 5100 + wider * FlexGrid::twipsPerPixel);
    for (const int c : {0, 2, 3, 4})
        QCOMPARE(w.MSFlexGrid1->colWidth(c), QList<int>({1500, 5100, 1000, 1190, 1000})[c]);
    // More rows in view.
    QCOMPARE(w.MSFlexGrid1->viewport()->height(), viewHeight + taller);
    // A fill afterwards keeps the wider subject column.
    f.reloadGrid();
    QCOMPARE(w.MSFlexGrid1->colWidth(1), 5100 + wider * FlexGrid::twipsPerPixel);
}

void TestWindow::placeRestored_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QRect>("expected");
    // A null string marks the row where no geometry key is written at all. A place off every
    // screen keeps its stored size but is centred, while a bad or out-of-range size falls back to
    // least, centred.
    QTest::newRow("none") << QString() << centred(least);
    QTest::newRow("sane") << "10,20,700,560" << QRect(10, 20, 700, 560);
    QTest::newRow("off every screen") << "99999,99999,700,560" << centred(QSize(700, 560));
    QTest::newRow("above the screen") << "10,-500,700,560" << centred(QSize(700, 560));
    QTest::newRow("negative size") << "10,20,-700,560" << centred(least);
    QTest::newRow("below the least size") << "10,20,300,200" << centred(least);
    QTest::newRow("huge size") << "0,0,100000,100000" << centred(least);
    QTest::newRow("not numbers") << "a,b,c,d" << centred(least);
    QTest::newRow("three numbers") << "1,2,3" << centred(least);
}

void TestWindow::placeRestored()
{
    QFETCH(QString, stored);
    QFETCH(QRect, expected);
    // The sizes tried are up to 560 pixels tall, so smaller screens cannot show them.
    if (QGuiApplication::primaryScreen()->geometry().height() < 600)
        QSKIP("The screen is smaller than the sizes tried.");
    TestDatabase db;
    TestContext t(db.dir());
    if (!stored.isNull())
        QSettings(t.context.settingsFile, QSettings::IniFormat).setValue(QStringLiteral("MainWindow/Geometry"), stored);
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    QCOMPARE(QRect(window.pos(), window.size()), expected);
}

void TestWindow::placeSavedOnClose()
{
    // The settings file lives in its own folder, apart from the database folder, so the check
    // below can show nothing was written beside the tasks.
    const QTemporaryDir settings;
    if (QGuiApplication::primaryScreen()->geometry().height() < 600)
        QSKIP("The screen is smaller than the sizes tried.");
    TestDatabase db;
    const QString file = QDir(settings.path()).filePath(QStringLiteral("Dayloom.ini"));
    {
        // This window lives only inside the block, so it is closed and destroyed before the second
        // start reads the settings file.
        TestContext t(db.dir());
        t.context.settingsFile = file;
        frmTaskManager window(t.context);
        QVERIFY(window.Form_Load());
        window.show();
        window.resize(720, 580);
        window.move(30, 12);
        // Closing is where the place is expected to be written; close() must accept.
        QVERIFY(window.close());
    }
    // Nothing is written beside the task file.
    QCOMPARE(QDir(db.dir()).entryList(QDir::Files), QStringList{DatabaseFiles::database});
    // A second start with the same settings file must come back at exactly the size and position
    // set above.
    TestContext t(db.dir());
    t.context.settingsFile = file;
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    QCOMPARE(window.size(), QSize(720, 580));
    QCOMPARE(window.pos(), QPoint(30, 12));
}

void TestWindow::picture()
{
    // Kept beside the test for a look, at the scale the run uses.
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("a task whose subject is long enough to need some room"), QDate(2024, 3, 7));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    // The grab is in device pixels, so its size is the logical size times devicePixelRatio, and
    // the file name carries the scale so runs at different scales keep separate pictures.
    const qreal scale = w.devicePixelRatio();
    const QImage picture = w.grab().toImage();
    QCOMPARE(picture.size(), (QSizeF(w.size()) * scale).toSize());
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../artifacts");
    QDir().mkpath(folder);
    QVERIFY(picture.save(QStringLiteral("%1/main-window-x%2.png").arg(folder).arg(scale)));
    // Controls that take input never overlap, and the new ones show their whole text.
    QList<QWidget *> controls;
    // Only visible children that can take focus count as input controls; labels and other
    // unfocusable widgets may overlap.
    for (QWidget *child : w.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && child->focusPolicy() != Qt::NoFocus)
            controls << child;
    }
    for (int i = 0; i < controls.size(); ++i) {
        for (int j = i + 1; j < controls.size(); ++j) {
            // The picture buttons are stacked on a shared edge line.
            const QRect both = controls[i]->geometry() & controls[j]->geometry();
            // An overlap one pixel wide or tall is allowed; a failure names both classes and their
            // x positions.
            QVERIFY2(both.width() <= 1 || both.height() <= 1,
                     qPrintable(QStringLiteral("%1 %2 and %3 %4")
                                    .arg(QLatin1String(controls[i]->metaObject()->className()))
                                    .arg(controls[i]->x())
                                    .arg(QLatin1String(controls[j]->metaObject()->className()))
                                    .arg(controls[j]->x())));
        }
    }
    QVERIFY(w.txtFilter->width() >= w.txtFilter->fontMetrics().horizontalAdvance(w.txtFilter->placeholderText()));
    QVERIFY(w.chkShowCompleted->width() >= w.chkShowCompleted->sizeHint().width());
}

void TestWindow::artworkKeptBetweenStarts_data()
{
    // What lies where the pictures are kept when the window starts.
    QTest::addColumn<QString>("before");
    // Each value names what the folder holds before the start under test.
    QTest::newRow("nothing yet") << "nothing";
    QTest::newRow("the picture of an earlier start") << "kept";
    QTest::newRow("a damaged picture") << "damaged";
    QTest::newRow("a picture cut short") << "cut short";
    QTest::newRow("a file in the folder's place") << "blocked";
}

void TestWindow::artworkKeptBetweenStarts()
{
    QFETCH(QString, before);
    TestDatabase db;
    db.addTask(QStringLiteral("a task"), QDate(2024, 3, 7));
    const QTemporaryDir cache;
    const QString folder = QDir(cache.path()).filePath(QStringLiteral("artwork"));
    // Starts a fresh window over the same database; a null folder draws without keeping artwork. A
    // failed load returns a null image so the comparison fails.
    const auto grabbed = [&db](const QString &artwork) {
        TestContext t(db.dir());
        t.context.artworkFolder = artwork;
        frmTaskManager window(t.context);
        if (!window.Form_Load())
            return QImage();
        return window.grab().toImage();
    };
    const QImage drawn = grabbed(QString());
    QVERIFY(!drawn.isNull());
    // Gives a path only when the folder holds exactly one file, otherwise an empty string, which
    // fails the check below.
    const auto keptFile = [&folder] {
        const QStringList kept = QDir(folder).entryList(QDir::Files);
        return kept.size() == 1 ? QDir(folder).filePath(kept.first()) : QString();
    };
    const auto bytesOf = [](const QString &file) {
        QFile in(file);
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    };
    QByteArray earlier;
    QDateTime written;
    if (before != QLatin1String("nothing")) {
        // The first start leaves its picture behind.
        QCOMPARE(grabbed(folder), drawn);
        const QString file = keptFile();
        QVERIFY(!file.isEmpty());
        earlier = bytesOf(file);
        written = QFileInfo(file).lastModified();
        // For "blocked" the file named is the folder itself: it is removed and an empty file is
        // created in its place, so the folder cannot be made. "damaged" overwrites the kept
        // picture with a short text, "cut short" truncates it to half.
        QFile out(before == QLatin1String("blocked") ? folder : file);
        if (before == QLatin1String("damaged")) {
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray("DAYLOOM-ART-2\nbroken"));
        } else if (before == QLatin1String("cut short")) {
            QVERIFY(out.resize(earlier.size() / 2));
        } else if (before == QLatin1String("blocked")) {
            QVERIFY(QDir(folder).removeRecursively());
            QVERIFY(out.open(QIODevice::WriteOnly));
        }
    }
    // The window looks exactly as one that draws its artwork.
    QCOMPARE(grabbed(folder), drawn);
    // With the folder blocked nothing can be kept, so only the look is checked.
    if (before == QLatin1String("blocked"))
        return;
    // A whole picture is kept, the same as the first start's.
    const QByteArray now = bytesOf(keptFile());
    // A whole picture must exceed 677 x 512 x 3 = 1,039,872 bytes.
    QVERIFY(now.size() > least.width() * least.height() * 3);
    // In the "nothing" row there is no earlier picture to compare with.
    if (!earlier.isEmpty())
        QCOMPARE(now, earlier);
    // A whole one is read, not drawn and written again.
    if (before == QLatin1String("kept"))
        QCOMPARE(QFileInfo(keptFile()).lastModified(), written);
}

void TestWindow::pictureButtonsKept_data()
{
    QTest::addColumn<QString>("before");
    // down holds the add button pressed while painting; format is the image format painted into.
    QTest::addColumn<bool>("down");
    QTest::addColumn<QImage::Format>("format");
    QTest::newRow("kept, then read") << "kept" << false << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("a button held down") << "kept" << true << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("drawn on pixels without alpha") << "kept" << false << QImage::Format_RGB32;
    QTest::newRow("a damaged picture") << "damaged" << false << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("a picture cut short") << "cut short" << false << QImage::Format_ARGB32_Premultiplied;
    QTest::newRow("a taller window") << "taller" << false << QImage::Format_ARGB32_Premultiplied;
}

void TestWindow::pictureButtonsKept()
{
    QFETCH(QString, before);
    QFETCH(bool, down);
    QFETCH(QImage::Format, format);
    TestDatabase db;
    db.addTask(QStringLiteral("a task"), QDate(2024, 3, 7));
    const QTemporaryDir cache;
    const QString folder = QDir(cache.path()).filePath(QStringLiteral("artwork"));
    // Painted into an image as into the window's backing store, one pixel
    // per point; at each size in SIZES, by one window.
    const auto painted = [&](const QString &artwork, const QList<QSize> &sizes = {least}) {
        TestContext t(db.dir());
        t.context.artworkFolder = artwork;
        frmTaskManager window(t.context);
        // Stays null if loading fails; with several sizes only the last render is returned.
        QImage image;
        if (!window.Form_Load())
            return image;
        window.btnAddTask->setDown(down);
        for (const QSize &size : sizes) {
            window.resize(size);
            image = QImage(size, format);
            window.render(&image);
        }
        return image;
    };
    // 677x612, one hundred pixels taller than least.
    const QSize taller = least + QSize(0, 100);
    // Qt draws a text's first glyphs a shade differently from the same
    // glyphs later in the run: the comparisons start after a first paint.
    QVERIFY(!painted(QString()).isNull());
    const QImage drawn = painted(QString());
    QVERIFY(!drawn.isNull());
    // The buttons drawn over the window's picture look exactly as those
    // drawing their artwork, edges included, and are kept.
    QCOMPARE(painted(folder), drawn);
    // The button pictures are kept in an "over" subfolder, which the test expects to hold five
    // files after the first start.
    const QDir over(QDir(folder).filePath(QStringLiteral("over")));
    const QStringList kept = over.entryList(QDir::Files);
    QCOMPARE(kept.size(), 5);
    // Modification times recorded now show later whether a start rewrote a file or only read it.
    QHash<QString, QDateTime> written;
    for (const QString &file : kept)
        written.insert(file, QFileInfo(over.filePath(file)).lastModified());
    // Resized, the window draws its buttons where they now lie and leaves
    // the folder as its first paint left it.
    QCOMPARE(painted(folder, {least, taller, least}), drawn);
    // The first listed file is the one damaged or truncated; its whole size is kept to check the
    // redraw writes it out in full.
    QFile first(over.filePath(kept.first()));
    const qint64 whole = first.size();
    if (before == QLatin1String("damaged")) {
        QVERIFY(first.open(QIODevice::WriteOnly));
        first.write(QByteArray("DAYLOOM-ART-2\nbroken"));
        first.close();
    } else if (before == QLatin1String("cut short")) {
        QVERIFY(first.resize(whole / 2));
    }
    if (before == QLatin1String("taller")) {
        // A start at another size keeps its own pictures in the same files.
        QCOMPARE(painted(folder, {taller}), painted(QString(), {taller}));
        QCOMPARE(over.entryList(QDir::Files), kept);
        QCOMPARE(painted(folder, {taller}), painted(QString(), {taller}));
        return;
    }
    // Read back at the next start; a damaged one is drawn and kept again.
    QCOMPARE(painted(folder), drawn);
    QCOMPARE(over.entryList(QDir::Files), kept);
    for (const QString &file : kept) {
        const QFileInfo info(over.filePath(file));
        // Only a damaged or truncated file must be drawn again at full size; every other file
        // keeps its recorded time, showing it was read, not rewritten.
        if (file == kept.first() && before != QLatin1String("kept"))
            QCOMPARE(info.size(), whole);
        else
            QCOMPARE(info.lastModified(), written.value(file));
    }
}

// QTEST_MAIN creates the application object that widgets need and runs every private slot; the moc
// include supplies the meta-object code for a Q_OBJECT class declared in this .cpp file.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
