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
class QPushButton;

// The reminder window: one due reminder, with Snooze and Dismiss. A new one
// opens for every due row; it takes over the record it was handed while it
// loads, and from then on works on its own copy and its own connection. It
// stays above other windows until answered and asks for attention without
// taking the keyboard from what the user is typing. When it closes it says
// which task it changed. While other reminder windows are open it offers to
// snooze or dismiss them all; whoever keeps the windows carries that out.
class frmReminder : public QWidget
{
    Q_OBJECT
public:
    frmReminder(AppContext &context, const DueReminderRecord &due, QWidget *parent = nullptr);
    ~frmReminder() override;

    // The load step: copies the handed-over record, opens the connection, shows the
    // task, fills the snooze list and writes the next occurrence (not for a
    // snoozed copy, nor for a missed reminder, whose chain the catch-up goes on).
    void Form_Load();
    // Shows the loaded window, asks for attention and sends the desktop
    // notification that names the task.
    void present();
    void FillSnoozeList();
    // Mode 0 writes the next occurrence, any other mode a snoozed copy by the
    // snooze list's entry.
    void RescheduleReminder(double taskKey, const QString &reminderType, const QDateTime &dueDateTime, int mode);

    // SNOOZE by the snooze list's ENTRY, and DISMISS, as their buttons do;
    // nothing once the window has closed.
    void snooze(const QString &entry);
    void dismiss();
    // How many reminder windows are open, this one among them: from two on
    // the window shows "Snooze all" and "Dismiss all" under its buttons.
    void setOpenReminders(int count);
    // Tells each of WINDOWS that are still open how many of them are.
    static void showOpenCount(const QList<frmReminder *> &windows);

    double taskKey() const { return m_taskKey; }
    double reminderKey() const { return m_reminderKey; }
    const QString &reminderType() const { return m_reminderType; }
    const QDateTime &dueDateTime() const { return m_dueDateTime; }
    bool isSnoozed() const { return m_snoozed; }
    bool isMissed() const { return m_missed; }
    bool isConnected() const { return m_connection.isOpen(); }

    // Controls.
    QLabel *lblTask;
    QLabel *lblDueDate;
    QLabel *lblCategory;
    QLabel *lblStartDate;
    QLabel *lblStatus;
    QLabel *lblNotes;
    QLabel *lblWhen;   // "08:30 AM, daily"
    QLabel *lblMissed; // "Missed: due 14-Dec-2026 08:30 AM", for a missed reminder only
    QLabel *lblRepeats; // what DISMISS and closing do, for a recurring reminder only
    QComboBox *cmbSnooze;
    PictureButton *Image1; // SNOOZE
    PictureButton *Image2; // DISMISS
    QPushButton *btnSnoozeAll;  // shown while other reminder windows are open
    QPushButton *btnDismissAll;

    static constexpr int clientWidth = 415;
    static constexpr int clientHeight = 300;
    // The row of "Snooze all" and "Dismiss all" below the buttons.
    static constexpr int allRowHeight = 30;

signals:
    // The window has unloaded, after writing CHANGE.
    void closed(const TaskChange &change);
    // "Snooze all" was clicked: every open reminder window snoozes by ENTRY,
    // the snooze list's entry of this window.
    void snoozeAllRequested(const QString &entry);
    // "Dismiss all" was clicked.
    void dismissAllRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void buildControls();
    // The background for the window's size.
    void renderBackground();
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
    bool m_snoozed = false;
    bool m_missed = false;
    bool m_unloaded = false;
    bool m_attentionAsked = false;
};
