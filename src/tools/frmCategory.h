#pragma once

#include "platform/AppContext.h"
#include "store/Connection.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

class PictureButton;
class QLineEdit;
class QListWidget;
class frmTaskManager;

// The Tools window: categories, backup and restore, and the way to the
// export window. It works through a connection of its own and, when it
// closes, brings the main window up to date.
class frmCategory : public QWidget
{
    Q_OBJECT
public:
    // A window of the main window, deleted when it closes.
    frmCategory(AppContext &context, frmTaskManager &main);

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

    void lstCategory_Click();
    void Image1_Click();
    void Image2_Click();
    void Image3_Click();
    void ImgBackup_Click();
    void ImgRestore_Click();
    void btnExport_Click();
    void Form_Unload();

    AppContext &m_context;
    frmTaskManager &m_main;
    Connection m_connection;
    QPixmap m_background;
};
