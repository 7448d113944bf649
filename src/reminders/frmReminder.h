#pragma once

#include "reminders/DueReminderRecord.h"
#include "store/Connection.h"
#include "store/TaskChange.h"

#include <QDateTime>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <functional>

struct AppContext;
class PictureButton;
class QComboBox;
class QLabel;

// The reminder window: one due reminder, with Snooze and Dismiss. A new one
// opens for every due row; it takes over the record it was handed while it
// loads, and from then on works on its own copy and its own connection. When
// it closes it says which task it changed.
class frmReminder : public QWidget
{
    Q_OBJECT
public:
    frmReminder(AppContext &context, const DueReminderRecord &due, QWidget *parent = nullptr);
    ~frmReminder() override;

    // The load step: copies the handed-over record, opens the connection, shows the
    // task, fills the snooze list and writes the next occurrence.
    void Form_Load();
    void FillSnoozeList();
    // Mode 0 writes the next occurrence, any other mode a snoozed copy by the
    // snooze list's entry.
    void RescheduleReminder(double taskKey, const QString &reminderType, const QDateTime &dueDateTime, int mode);

    double taskKey() const { return m_taskKey; }
    double reminderKey() const { return m_reminderKey; }
    const QString &reminderType() const { return m_reminderType; }
    const QDateTime &dueDateTime() const { return m_dueDateTime; }
    bool isConnected() const { return m_connection.isOpen(); }

    // Controls.
    QLabel *lblTask;
    QLabel *lblDueDate;
    QLabel *lblCategory;
    QLabel *lblStartDate;
    QLabel *lblStatus;
    QLabel *lblNotes;
    QComboBox *cmbSnooze;
    PictureButton *Image1; // SNOOZE
    PictureButton *Image2; // DISMISS

    static constexpr int clientWidth = 415;
    static constexpr int clientHeight = 286;

signals:
    // The window has unloaded, after writing CHANGE.
    void closed(const TaskChange &change);

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildControls();
    void guarded(const std::function<void()> &body);
    void ShowTask();
    void Image1_Click();
    void Image2_Click();
    void Form_Unload();

    AppContext &m_context;
    DueReminderRecord m_handedOver;
    QPixmap m_background;
    Connection m_connection;
    double m_taskKey = 0;
    double m_reminderKey = 0;
    QString m_reminderType;
    QDateTime m_dueDateTime;
    bool m_unloaded = false;
};
