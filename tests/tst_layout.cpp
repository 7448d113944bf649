/*
 * Opens six windows (the main window, a reminder, tools, export, help and sync) on a fixed day
 * with two reminders due, then checks every visible widget in each window and collects each layout
 * fault as a line of text. layoutFaults picks a check by the kind of widget: it asks whether the
 * text fits in the room the style gives it, and whether the widget lies inside the window. For
 * check boxes, indicatorFaults adds a second check by comparing two screen grabs of the indicator,
 * which indicatorShot makes. All faults from all windows go into one failure message, so one run
 * reports every problem at once.
 */
#include "TestContext.h"
#include "TestDatabase.h"
#include "app/frmHelp.h"
#include "app/frmTaskManager.h"
#include "export/ExportToCSV.h"
#include "platform/PictureButton.h"
#include "reminders/frmReminder.h"
#include "store/DateText.h"
#include "syncwindow/frmSync.h"
#include "tools/frmCategory.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextBrowser>
#include <cstdlib>

namespace {

// Names a widget in fault messages by its class name and then its object name, or "(unnamed)" when
// it has none, for example "QLabel lblDatetime".
QString nameOf(const QWidget *w)
{
    const QString name = w->objectName();
    return QStringLiteral("%1 %2").arg(QString::fromLatin1(w->metaObject()->className()),
                                       name.isEmpty() ? QStringLiteral("(unnamed)") : name);
}

// The room a line edit gives its text, as QLineEdit lays it out.
int lineEditRoom(const QLineEdit *edit)
{
    // The option takes the edit's state so that the style works out the same contents rect it
    // would use to paint; the frame width counts only when the edit has a frame.
    QStyleOptionFrame option;
    option.initFrom(edit);
    option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
    const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    // The edit's own text margins come off the style's contents width, and so does a fixed 2 * 2
    // pixels. A 200-pixel contents rect with 5-pixel margins on each side leaves 186.
    return contents.width() - margins.left() - margins.right() - 2 * 2;
}

// Width of the edit field that the style gives the combo box. The editable and frame flags are
// copied because the style's sub-control rect can depend on them.
int comboRoom(const QComboBox *combo)
{
    QStyleOptionComboBox option;
    option.initFrom(combo);
    option.editable = combo->isEditable();
    option.frame = combo->hasFrame();
    return combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
}

// BOX's indicator as WINDOW shows it, checked or not.
QImage indicatorShot(QWidget *window, QCheckBox *box, bool checked)
{
    // Blocking signals keeps the brief check-state flips away from the window's slots. The
    // original state is set back before returning, so the box ends as it started.
    const QSignalBlocker quiet(box);
    const bool was = box->isChecked();
    box->setChecked(checked);
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    // The indicator rect is in the box's coordinates, so its corner is mapped into the window
    // before the grab. Grabbing the window captures what the window paints there.
    const QImage shot = window->grab(QRect(box->mapTo(window, indicator.topLeft()), indicator.size())).toImage();
    box->setChecked(was);
    return shot;
}

// What is wrong with how BOX shows its state: unchecked, the indicator's
// pixels must not be all of one shade (the box drawn away); checked, its
// mark must stand out from the unchecked box (not white on white).
QStringList indicatorFaults(QWidget *window, QCheckBox *box)
{
    // Both shots cover the same rect, so the pixels at one (x, y) compare the same spot with and
    // without the mark.
    const QImage unchecked = indicatorShot(window, box, false);
    const QImage checked = indicatorShot(window, box, true);
    // least and most hold the darkest and lightest grey in the unchecked shot; markContrast is the
    // largest grey change that any pixel shows once the box is checked.
    int least = 255;
    int most = 0;
    int markContrast = 0;
    for (int y = 0; y < unchecked.height(); ++y) {
        for (int x = 0; x < unchecked.width(); ++x) {
            const int grey = qGray(unchecked.pixel(x, y));
            least = std::min(least, grey);
            most = std::max(most, grey);
            markContrast = std::max(markContrast, std::abs(grey - qGray(checked.pixel(x, y))));
        }
    }
    QStringList faults;
    // A spread under 64 grey levels, for example greys from 200 to 250, counts as no visible box.
    // A mark that changes no pixel by 128 levels or more counts as faint.
    if (most - least < 64)
        faults << QStringLiteral("%1 shows no box when unchecked").arg(nameOf(box));
    if (markContrast < 128)
        faults << QStringLiteral("%1 shows its check mark faintly").arg(nameOf(box));
    return faults;
}

// What is wrong with WINDOW's layout: controls reaching past its edges,
// texts too long for their controls (they would be cut or elided), check
// boxes whose box or mark does not show, and a document (the help's guide,
// its tables among it) wider than its view.
QStringList layoutFaults(QWidget *window)
{
    QStringList faults;
    const QRect inside = window->rect();
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Only widgets of this top-level window that are visible within it are checked; widgets
        // under another top-level window are left to that window's own pass.
        if (w->window() != window || !w->isVisibleTo(window))
            continue;
        // The widget's rect in window coordinates. Any part outside the window is a fault, for
        // example a 100-wide button at x 350 in a 400-wide window.
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!inside.contains(r))
            faults << QStringLiteral("%1 at %2,%3 %4x%5 reaches past the window's %6x%7")
                          .arg(nameOf(w))
                          .arg(r.x())
                          .arg(r.y())
                          .arg(r.width())
                          .arg(r.height())
                          .arg(inside.width())
                          .arg(inside.height());
        const QFontMetrics fm = w->fontMetrics();
        // fm.size measures the text as plain lines, so word-wrapped and rich-text labels are
        // skipped. The size must fit inside contentsRect, which leaves out the label's frame and
        // margins.
        if (auto *label = qobject_cast<QLabel *>(w); label && !label->wordWrap() && !label->text().isEmpty()
                                                      && label->textFormat() != Qt::RichText) {
            const QSize need = fm.size(0, label->text());
            if (need.width() > label->contentsRect().width() || need.height() > label->contentsRect().height())
                faults << QStringLiteral("%1 cuts \"%2\"").arg(nameOf(w), label->text());
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            // The size hint covers the indicator and the label, so a box smaller than its hint
            // cuts its text. Every check box is also given the indicator test.
            const QSize need = box->sizeHint();
            if (need.width() > box->width() || need.height() > box->height())
                faults << QStringLiteral("%1 cuts \"%2\"").arg(nameOf(w), box->text());
            faults << indicatorFaults(window, box);
        } else if (auto *button = qobject_cast<QPushButton *>(w)) {
            QStyleOptionButton option;
            option.initFrom(button);
            // The text's advance is compared with the contents rect the style gives the button.
            const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
            if (fm.horizontalAdvance(button->text()) > room.width())
                faults << QStringLiteral("%1 cuts \"%2\"").arg(nameOf(w), button->text());
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            // Every entry must fit the edit field, not only the current one, since any entry can
            // be chosen.
            for (int i = 0; i < combo->count(); ++i)
                if (fm.horizontalAdvance(combo->itemText(i)) > comboRoom(combo))
                    faults << QStringLiteral("%1 cuts its entry \"%2\"").arg(nameOf(w), combo->itemText(i));
        } else if (auto *browser = qobject_cast<QTextBrowser *>(w)) {
            // A horizontal scroll maximum above zero is the number of pixels by which the document
            // is wider than the viewport.
            if (browser->horizontalScrollBar()->maximum() > 0)
                faults << QStringLiteral("%1 shows a document %2 pixels wider than its view")
                              .arg(nameOf(w))
                              .arg(browser->horizontalScrollBar()->maximum());
        } else if (auto *spin = qobject_cast<QAbstractSpinBox *>(w)) {
            // Spin boxes show their text in an inner QLineEdit, so the room is measured on that
            // child, using the spin box's font metrics.
            const QLineEdit *edit = spin->findChild<QLineEdit *>();
            if (edit && fm.horizontalAdvance(edit->text()) > lineEditRoom(edit))
                faults << QStringLiteral("%1 cuts \"%2\"").arg(nameOf(w), edit->text());
        }
    }
    return faults;
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT
private slots:
    void everyWindowShowsItsControlsWhole();
};

void TestLayout::everyWindowShowsItsControlsWhole()
{
    TestDatabase db;
    TestContext t(db.dir());
    // A fixed clock at 08:30 on 7 March 2024 makes dates and due reminders come out the same on
    // every run.
    const QDate today(2024, 3, 7);
    t.clock.set(DateText::wallClock(today, QTime(8, 30)));
    // The widest date of the year and two reminders due now: a recurring
    // one says what DISMISS does, and each offers to answer both.
    const qint64 task = db.addTask(QStringLiteral("Quarterly report"), QDate(2024, 9, 28), QStringLiteral("Work"),
                                   QStringLiteral("Not Started"), today, QStringLiteral("On"));
    db.addReminder(task, QStringLiteral("Daily"), DateText::wallClock(today, QTime(8, 30)));
    db.addReminder(task, QStringLiteral("Weekly"), DateText::wallClock(today, QTime(8, 30)));

    frmTaskManager main(t.context);
    QVERIFY(main.Form_Load());
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    // Calling the timer slot directly opens both due reminders at once, without waiting for the
    // timer.
    main.Timer1_Timer();
    QCOMPARE(main.openReminders().size(), 2);
    // The export window is reached only through the tools window, so the tools window must be open
    // before btnExport is clicked.
    main.btnHelp->click();
    main.btnAddCategory->click();
    QVERIFY(main.toolsWindow());
    main.toolsWindow()->btnExport->click();
    QVERIFY(main.exportWindow());
    main.openSyncWindow();

    const QList<QWidget *> windows = {&main, main.openReminders().first(), main.toolsWindow(), main.exportWindow(),
                                      main.helpWindow(), main.syncWindow()};
    QStringList faults;
    for (QWidget *window : windows) {
        QVERIFY(window);
        // Each window is shown and exposed before it is measured, so its geometry and the
        // indicator grabs match what is on screen.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        for (const QString &fault : layoutFaults(window))
            faults << window->windowTitle() + QStringLiteral(": ") + fault;
    }
    // The faults of all windows, each with its window title in front, are reported together.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
}

QTEST_MAIN(TestLayout)
#include "tst_layout.moc"
