#pragma once

#include "platform/AppContext.h"
#include "store/Connection.h"

#include <QPixmap>
#include <QWidget>
#include <functional>

class PictureButton;
class QComboBox;
class QDateEdit;

// The export window: the tasks due in a date range, written to a CSV file
// or, as the format choice says, to an iCalendar file.
class ExportToCSV : public QWidget
{
    Q_OBJECT
public:
    // A window of PARENT, deleted when it closes.
    ExportToCSV(AppContext &context, QWidget *parent);

    // The load step: centres the window, sets today's dates, opens the connection.
    void Form_Load();
    // Open from the load step until the window closes.
    bool isLoaded() const { return m_connection.isOpen(); }

    // Controls.
    QDateEdit *txtFrom;
    QDateEdit *txtTo;
    QComboBox *cboFormat; // "CSV" (first) or "iCalendar (.ics)"
    PictureButton *btnExport;

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void guarded(const std::function<void()> &body);
    void btnExport_Click();

    AppContext &m_context;
    Connection m_connection;
    QPixmap m_background;
};
