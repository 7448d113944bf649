/*
 * Runs the Tools window: a fixed-size window over an SVG background holding a category list and
 * editor. Its buttons cover backup, restore, iCalendar import, export and sync, and a checkbox
 * sets whether the program starts with the desktop. Form_Load opens the program database
 * connection the handlers use, and closeEvent calls Form_Unload, which closes it and emits
 * unloaded. Changes are announced through signals: categoriesChanged, categoryRenamed,
 * databaseRestored and tasksImported. Export and sync are only requested by signal. Most clicks
 * run through guarded, which wraps them in EventGuard::run.
 */
#include "tools/frmCategory.h"

#include "platform/AutostartEntry.h"
#include "platform/Dialogs.h"
#include "platform/EventGuard.h"
#include "platform/FileOps.h"
#include "ical/IcsImport.h"
#include "platform/PictureButton.h"
#include "platform/WholeCharacterValidator.h"
#include "platform/WindowPlacement.h"
#include "store/CategoryStore.h"
#include "store/DatabaseBackup.h"
#include "store/DateText.h"
#include "store/DbError.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

namespace {

// Positions and sizes below are written in twips and divided by this value with integer division;
// a width of 4905 gives 327 pixels.
constexpr int twips = 15;

// Returns the control, so creating, placing and assigning fit in one expression. Example: 120,
// 600, 525, 480 gives 8, 40, 35, 32.
template<typename T>
T *placed(T *control, int left, int top, int width, int height)
{
    control->setGeometry(left / twips, top / twips, width / twips, height / twips);
    return control;
}

QFont arial()
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    return font;
}

// Backup and restore dialogs both filter on .snb files and start at C:.
FileDialogRequest backupDialog()
{
    return {QStringLiteral("Save File"), QStringLiteral("Backup File (*.snb)"), QStringLiteral("C:"), true,
            QString()};
}

FileDialogRequest restoreDialog()
{
    return {QStringLiteral("Open"), QStringLiteral("Restore File (*.snb)"), QStringLiteral("C:"), true,
            QString()};
}

// The Restore button's label, which is also the answer ImgRestore_Click compares the question's
// result against.
const QString restoreButton = QStringLiteral("Restore");

// 0 gives "no tasks", 1 gives "1 task", 9 gives "9 tasks".
QString tasksText(qint64 count)
{
    if (count == 0)
        return QStringLiteral("no tasks");
    return count == 1 ? QStringLiteral("1 task") : QStringLiteral("%1 tasks").arg(count);
}

// "Replace all 12 tasks with the backup from 05-Mar-2024 2:07 PM (9 tasks)?"
// The backup's time is its file's, which is what the user sees of it in a
// file manager; for a backup Dayloom wrote, when it was made.
QuestionRequest restoreQuestion(qint64 liveTasks, qint64 backupTasks, const QDateTime &made)
{
    // The wording follows the live count: 0 names the empty task list, 1 the single task, and more
    // reads "all N tasks".
    const QString replaced = liveTasks == 0 ? QStringLiteral("Replace the task list, which holds no tasks,")
        : liveTasks == 1                   ? QStringLiteral("Replace the 1 task")
                                           : QStringLiteral("Replace all %1 tasks").arg(liveTasks);
    // The date and time go through DateText, so they read like the dates elsewhere in the program.
    const QString when = DateText::pickerText(made.date()) + QLatin1Char(' ') + DateText::reminderTimeText(made.time());
    const QString cancel = QStringLiteral("Cancel");
    return {QStringLiteral("%1 with the backup from %2 (%3)?").arg(replaced, when, tasksText(backupTasks)),
            {restoreButton, cancel}, cancel, cancel};
}

} // namespace

frmCategory::frmCategory(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Tools"));
    // 4905 by 3675 twips is 327 by 245 pixels. Since the size is fixed, the background is rendered
    // just once, here.
    setFixedSize(4905 / twips, 3675 / twips);
    m_background = QPixmap(size());
    // Filled white first, so transparent parts of the SVG show white.
    m_background.fill(Qt::white);
    QPainter painter(&m_background);
    QSvgRenderer(QStringLiteral(":/assets/tools_background.svg")).render(&painter, QRectF(QPointF(0, 0), QSizeF(size())));
    buildControls();
}

void frmCategory::buildControls()
{
    const auto picture = [this](const QString &svg, const QString &toolTip) {
        return new PictureButton(svg, toolTip, m_context.artworkFolder, this);
    };
    Image1 = placed(picture(QStringLiteral(":/assets/btn_add_category.svg"), QStringLiteral("Add Category")),
                    120, 600, 525, 480);
    Image2 = placed(picture(QStringLiteral(":/assets/btn_edit_category.svg"), QStringLiteral("Edit Category")),
                    720, 600, 525, 480);
    Image3 = placed(picture(QStringLiteral(":/assets/btn_delete_category.svg"), QStringLiteral("Delete Category")),
                    1320, 600, 525, 480);
    txtCategory = placed(new QLineEdit(this), 120, 1200, 4695, 315);
    txtCategory->setFont(arial());
    txtCategory->setMaxLength(nameLimit);
    txtCategory->setValidator(new WholeCharacterValidator(txtCategory));
    lstCategory = placed(new QListWidget(this), 120, 1560, 4695, 1080);
    lstCategory->setFont(arial());
    lstCategory->setSelectionMode(QAbstractItemView::SingleSelection);
    chkAutostart = placed(new QCheckBox(QStringLiteral("Start with the desktop"), this), 120, 2700, 3060, 330);
    chkAutostart->setFont(arial());
    // White text on the blue window; a style sheet here would hide the box.
    QPalette palette = chkAutostart->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    chkAutostart->setPalette(palette);
    // Checked only when an autostart entry exists and reports itself enabled. Without one the box
    // is disabled, and chkAutostart_Click returns early.
    chkAutostart->setChecked(m_context.autostart && m_context.autostart->isEnabled());
    chkAutostart->setEnabled(m_context.autostart != nullptr);
    // SYNC at the right of the category buttons, in the column of IMPORT
    // and EXPORT TASK.
    ImgSync = placed(picture(QStringLiteral(":/assets/btn_sync.svg"), QString()), 3300, 615, 1545, 450);
    // IMPORT beside the switch, above EXPORT TASK; then three equal buttons
    // with a margin all round, clear of the window's edges.
    ImgImport = placed(picture(QStringLiteral(":/assets/btn_import.svg"), QString()), 3300, 2670, 1545, 450);
    ImgBackup = placed(picture(QStringLiteral(":/assets/btn_backup.svg"), QString()), 60, 3150, 1545, 450);
    ImgRestore = placed(picture(QStringLiteral(":/assets/btn_restore.svg"), QString()), 1680, 3150, 1545, 450);
    btnExport = placed(picture(QStringLiteral(":/assets/btn_export_task.svg"), QString()), 3300, 3150, 1545, 450);

    // A newly selected entry shows its name, by mouse or keys; so does a
    // click on the entry that was selected already.
    connect(lstCategory, &QListWidget::itemSelectionChanged, this, [this] { guarded([this] { lstCategory_Click(); }); });
    // A click that also changes the selection reaches lstCategory_Click through both signals, and
    // shows the same name twice over.
    connect(lstCategory, &QListWidget::itemClicked, this, [this] { guarded([this] { lstCategory_Click(); }); });
    connect(Image1, &QAbstractButton::clicked, this, [this] { guarded([this] { Image1_Click(); }); });
    connect(Image2, &QAbstractButton::clicked, this, [this] { guarded([this] { Image2_Click(); }); });
    connect(Image3, &QAbstractButton::clicked, this, [this] { guarded([this] { Image3_Click(); }); });
    connect(ImgBackup, &QAbstractButton::clicked, this, [this] { guarded([this] { ImgBackup_Click(); }); });
    connect(ImgRestore, &QAbstractButton::clicked, this, [this] { guarded([this] { ImgRestore_Click(); }); });
    connect(btnExport, &QAbstractButton::clicked, this, [this] { guarded([this] { btnExport_Click(); }); });
    connect(ImgImport, &QAbstractButton::clicked, this, [this] { guarded([this] { ImgImport_Click(); }); });
    // Sync is only signalled, and bypasses guarded.
    connect(ImgSync, &QAbstractButton::clicked, this, [this] { emit syncRequested(); });
    // clicked, not toggled: setting the mark back after a failure is no click.
    connect(chkAutostart, &QCheckBox::clicked, this, [this] { guarded([this] { chkAutostart_Click(); }); });
}

void frmCategory::guarded(const std::function<void()> &body)
{
    EventGuard::run(m_context, body);
}

void frmCategory::Form_Load()
{
    WindowPlacement::centreOnScreen(this);
    m_connection = Connection::openProgramDatabase(m_context.programDir);
    PopulateCategoryList(m_connection);
}

void frmCategory::PopulateCategoryList(Connection &connection)
{
    for (const CategoryStore::Category &category : CategoryStore::list(connection)) {
        auto *entry = new QListWidgetItem(category.name, lstCategory);
        entry->setData(Qt::UserRole, category.id);
    }
}

// Entries carry the category id in Qt::UserRole, and 0 means nothing is selected.
int frmCategory::selectedId() const
{
    const QList<QListWidgetItem *> selected = lstCategory->selectedItems();
    return selected.isEmpty() ? 0 : selected.first()->data(Qt::UserRole).toInt();
}

// setText cuts text to the maximum length, so the limit is raised first. A stored name longer than
// nameLimit sets the limit to that name's length.
void frmCategory::showName(const QString &name)
{
    // The limit holds for typing only: a longer stored name is shown whole.
    txtCategory->setMaxLength(std::max<int>(nameLimit, int(name.size())));
    txtCategory->setText(name);
}

// Restores the typing limit that showName may have raised. It then rebuilds the list from the
// database, which drops the selection.
void frmCategory::resetAfterChange()
{
    txtCategory->setMaxLength(nameLimit);
    txtCategory->clear();
    txtCategory->setFocus();
    lstCategory->clear();
    PopulateCategoryList(m_connection);
}

void frmCategory::lstCategory_Click()
{
    if (lstCategory->selectedItems().isEmpty())
        return;
    // Rereads the name from the database by id rather than taking the entry's text. Nothing is
    // shown when the id has no row.
    if (const std::optional<QString> name = CategoryStore::nameOf(m_connection, selectedId()))
        showName(*name);
}

void frmCategory::Image1_Click()
{
    const QString name = txtCategory->text();
    if (name.isEmpty())
        return;
    // A false from add means the name is taken, and the message then names the existing category.
    if (!CategoryStore::add(m_connection, name)) {
        refuseSameName(name, 0);
        return;
    }
    resetAfterChange();
    emit categoriesChanged();
}

void frmCategory::Image2_Click()
{
    if (lstCategory->selectedItems().isEmpty() || txtCategory->text().isEmpty())
        return;
    const int id = selectedId();
    const QString name = txtCategory->text();
    // After a successful rename, categoryRenamed is emitted before categoriesChanged.
    if (!CategoryStore::rename(m_connection, id, name)) {
        refuseSameName(name, id);
        return;
    }
    resetAfterChange();
    emit categoryRenamed(id, name);
    emit categoriesChanged();
}

// except is the id left out of the search: 0 when adding, the category's own id when renaming, so
// it is not reported as its own duplicate.
void frmCategory::refuseSameName(const QString &name, int except)
{
    // The name the list shows, which may differ from the typed one in case.
    const QString existing = CategoryStore::sameName(m_connection, name, except).value_or(name);
    m_context.dialogs.message(QStringLiteral("The category \"%1\" already exists.").arg(existing),
                              QStringLiteral("Error!"));
}

void frmCategory::Image3_Click()
{
    if (lstCategory->selectedItems().isEmpty() || txtCategory->text().isEmpty())
        return;
    // A false from remove is reported as the category being tagged with a task, and the list stays
    // as it was.
    if (CategoryStore::remove(m_connection, selectedId())) {
        resetAfterChange();
        emit categoriesChanged();
    } else
        m_context.dialogs.message(QStringLiteral("Category is tagged with task!"), QStringLiteral("Error!"));
}

// The window closes after the backup, whether it succeeded or failed. A cancelled file dialog
// leaves it open.
void frmCategory::ImgBackup_Click()
{
    const std::optional<QString> chosen = m_context.dialogs.saveFile(backupDialog());
    if (!chosen)
        return;
    try {
        DatabaseBackup::backup(m_connection, DatabaseBackup::backupFileName(*chosen));
        m_context.dialogs.message(QStringLiteral("Backup completed successfully"));
    } catch (const DbError &error) {
        m_context.dialogs.message(error.description());
    }
    close();
}

void frmCategory::ImgRestore_Click()
{
    bool proceed = true;
    // Connected slots can veto the restore by clearing proceed, and then no dialog opens.
    emit aboutToRestore(&proceed);
    if (!proceed)
        return;
    const std::optional<QString> chosen = m_context.dialogs.openFile(restoreDialog());
    if (!chosen)
        return;
    const QString source = DatabaseBackup::restoreFileName(*chosen);
    // A missing file shows its message and closes the window.
    if (!FileOps::exists(source)) {
        m_context.dialogs.message(QStringLiteral("File not found!"));
        close();
        return;
    }
    // Both counts are read before the question, and no connection to the
    // backup stays open while it waits for an answer.
    const auto refuse = [this](const QString &why) {
        m_context.dialogs.message(why + QStringLiteral(" Nothing was restored."));
        close();
    };
    // Each count has its own try, so the message tells which file failed: the backup's error as it
    // is, the live file's with a prefix.
    qint64 backupTasks = 0;
    qint64 liveTasks = 0;
    try {
        backupTasks = DatabaseBackup::taskCountIn(source);
    } catch (const DbError &error) {
        refuse(error.description());
        return;
    }
    try {
        liveTasks = DatabaseBackup::taskCount(m_connection);
    } catch (const DbError &error) {
        refuse(QStringLiteral("The task file could not be read: ") + error.description());
        return;
    }
    // A cancel here is a cancel like the file dialog's: the window stays.
    if (m_context.dialogs.question(restoreQuestion(liveTasks, backupTasks, QFileInfo(source).lastModified()))
        != restoreButton)
        return;
    // The safety copy is placed in the program directory under the DatabaseFiles name. The success
    // message shows its path with native separators.
    const QString safetyCopy = QDir(m_context.programDir).filePath(DatabaseFiles::safetyCopy);
    try {
        DatabaseBackup::restore(m_connection, source, safetyCopy);
        m_context.dialogs.message(QStringLiteral("Restore completed successfully. The tasks it replaced are kept in %1.")
                                      .arg(QDir::toNativeSeparators(safetyCopy)));
    } catch (const DbError &error) {
        m_context.dialogs.message(error.description());
    }
    // Also after a failure: a restore that stopped half-way may have
    // changed anything.
    emit databaseRestored();
    close();
}

void frmCategory::btnExport_Click()
{
    emit exportRequested();
}

void frmCategory::ImgImport_Click()
{
    const std::optional<QString> chosen = m_context.dialogs.openFile(
        {QStringLiteral("Import"), QStringLiteral("iCalendar File (*.ics);;All Files (*)"), QStringLiteral("C:"),
         false, QStringLiteral("ics")});
    if (!chosen)
        return;
    IcsImport::Result result;
    try {
        result = IcsImport::runFile(m_connection, *chosen);
    } catch (const IcsError &error) {
        m_context.dialogs.message(QStringLiteral("Nothing was imported.\n\n") + error.reason());
        return;
    } catch (const DbError &error) {
        m_context.dialogs.message(QStringLiteral("Nothing was imported.\n\n") + error.description());
        return;
    }
    // The import may add categories, so the list is rebuilt before the summary is shown. An
    // IcsError or DbError shows its reason and leaves the list untouched.
    lstCategory->clear();
    PopulateCategoryList(m_connection);
    emit tasksImported();
    m_context.dialogs.message(result.summary());
}

void frmCategory::chkAutostart_Click()
{
    if (!m_context.autostart)
        return;
    // failure holds a message only when the entry could not be changed.
    const std::optional<QString> failure = m_context.autostart->setEnabled(chkAutostart->isChecked());
    // The mark shows what the file system says.
    chkAutostart->setChecked(m_context.autostart->isEnabled());
    if (failure)
        m_context.dialogs.message(*failure);
}

void frmCategory::Form_Unload()
{
    // The connection is closed before unloaded is emitted.
    m_connection.close();
    emit unloaded();
}

void frmCategory::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Paints the prebuilt background, and the child widgets draw over it.
    painter.drawPixmap(0, 0, m_background);
}

void frmCategory::closeEvent(QCloseEvent *event)
{
    // The unload is never refused.
    if (isLoaded())
        guarded([this] { Form_Unload(); });
    // The event is accepted whether or not Form_Unload ran.
    event->accept();
}
