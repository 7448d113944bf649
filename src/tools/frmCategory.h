#pragma once

#include "platform/AppContext.h"
#include "store/Connection.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

class PictureButton;
class QCheckBox;
class QLineEdit;
class QListWidget;

// The Tools window: categories, backup and restore, the way to the export
// window, the import of iCalendar files and the autostart switch. It works through a connection of its own
// and says what it changed; whoever opened it brings the other windows up
// to date.
class frmCategory : public QWidget
{
    Q_OBJECT
public:
    // A window of PARENT, deleted when it closes.
    frmCategory(AppContext &context, QWidget *parent);

    // The load step: centres the window, opens its connection, fills the list.
    void Form_Load();
    // Open from the load step until the window closes.
    bool isLoaded() const { return m_connection.isOpen(); }

    // Appends one entry per category, its key as the entry's data.
    void PopulateCategoryList(Connection &connection);

    static constexpr int nameLimit = 30;

    // Controls.
    PictureButton *Image1;
    PictureButton *Image2;
    PictureButton *Image3;
    QLineEdit *txtCategory;
    QListWidget *lstCategory;
    PictureButton *ImgBackup;
    PictureButton *ImgRestore;
    PictureButton *btnExport;
    PictureButton *ImgImport;
    PictureButton *ImgSync;
    QCheckBox *chkAutostart;

signals:
    // A category was added, renamed or deleted.
    void categoriesChanged();
    // Category CATEGORYID is now called NAME (sent before categoriesChanged).
    void categoryRenamed(int categoryId, const QString &name);
    // A restore is about to replace the whole database; set *PROCEED to
    // false to leave it.
    void aboutToRestore(bool *proceed);
    // A restore replaced the whole database.
    void databaseRestored();
    // IMPORT took tasks in (and maybe categories).
    void tasksImported();
    // EXPORT TASK was clicked.
    void exportRequested();
    // SYNC was clicked.
    void syncRequested();
    // The window has unloaded.
    void unloaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void guarded(const std::function<void()> &body);
    // The key of the selected entry; 0 when none is selected.
    int selectedId() const;
    void showName(const QString &name);
    // After a change: empty field with the focus, list read afresh.
    void resetAfterChange();
    // Says that NAME repeats the name of a category other than EXCEPT.
    void refuseSameName(const QString &name, int except);

    void lstCategory_Click();
    void Image1_Click();
    void Image2_Click();
    void Image3_Click();
    void ImgBackup_Click();
    void ImgRestore_Click();
    void btnExport_Click();
    void ImgImport_Click();
    void chkAutostart_Click();
    void Form_Unload();

    AppContext &m_context;
    Connection m_connection;
    QPixmap m_background;
};
