#pragma once

#include "platform/AppContext.h"
#include "store/Connection.h"
#include "sync/CalDavTypes.h"

#include <QUrl>
#include <QWidget>

class CalDavClient;
class PasswordKeeper;
class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The Sync window: the CalDAV server, the account, the task list of this
// database and how often to sync. The account and the list belong to the
// database; the password goes to the keychain. Problems are shown in the
// window's status line, not in message boxes; the one question is whether
// to accept a server's certificate that failed the system's checks.
class frmSync : public QWidget
{
    Q_OBJECT
public:
    // A window of PARENT, deleted when it closes. KEEPER outlives it.
    frmSync(AppContext &context, PasswordKeeper &keeper, QWidget *parent);

    // Centres the window, opens its connection, shows the stored account.
    void Form_Load();

    // The client the window talks through; tests shorten its time-out.
    CalDavClient &client() { return *m_client; }

    QLineEdit *txtServer;
    QLineEdit *txtUser;
    QLineEdit *txtPassword;
    // Shown where no keychain answers: the password lasts only this run.
    QLabel *lblPasswordKept;
    QPushButton *btnFindLists;
    QComboBox *cmbList;
    QLineEdit *txtNewList;
    QPushButton *btnMakeList;
    QSpinBox *spnInterval;
    QLabel *lblLastSync;
    QLabel *lblStatus;
    QPushButton *btnSyncNow;
    QPushButton *btnSave;
    QPushButton *btnClose;

signals:
    // The account, the list or the interval was saved.
    void accountChanged();
    // The user asked for a sync now.
    void syncNowRequested();

public:
    // A sync began; one ended with RESULT (in plain words).
    void showSyncing();
    void showSyncResult(const QString &result, bool failed);
    // Syncs cannot run for want of the password; RESULT says so.
    void showWaitingForPassword(const QString &result);

private:
    void buildControls();
    void showAccount();
    // The account as typed; empty when it cannot be used (the status line says why).
    std::optional<QUrl> typedServer();
    void setBusy(bool busy, const QString &status);
    void btnFindLists_Click();
    void btnMakeList_Click();
    void btnSave_Click();
    void btnSyncNow_Click();
    void showKeychain(bool answered);
    void listsFound(const Discovery &found);
    void listMade(const CreatedList &made);
    // The client, told the account typed and the certificates accepted.
    void prepareClient(const QUrl &server);
    // False unless ERROR is about a certificate; then the user is asked,
    // and Yes keeps it for the server and does RETRY again.
    bool askAboutCertificate(const DavError &error, void (frmSync::*retry)());

    AppContext &m_context;
    PasswordKeeper &m_keeper;
    Connection m_connection;
    CalDavClient *m_client;
    QFormLayout *m_form;
    QUrl m_calendarHome;
    // The password the keeper holds for the saved account, as far as this
    // window knows.
    QString m_keptPassword;
};
