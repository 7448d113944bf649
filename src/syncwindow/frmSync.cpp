/*
 * Builds and runs the Sync window. It gathers the server, user and password fields, finds and
 * makes task lists through a CalDavClient, saves the account through SyncAccountStore and keeps
 * the password through PasswordKeeper. Click handlers run inside EventGuard::run. Replies from the
 * client and the keeper arrive in callbacks that hold a QPointer to the window and do nothing once
 * it has been deleted. A certificate error while finding or making lists asks the user; on Yes it
 * stores the fingerprint and runs the same handler again. Form_Load must run first, since it opens
 * m_connection, which each handler reads.
 */
#include "syncwindow/frmSync.h"

#include "platform/Dialogs.h"
#include "platform/EventGuard.h"
#include "platform/WindowPlacement.h"
#include "store/DateText.h"
#include "sync/CalDavClient.h"
#include "sync/PasswordKeeper.h"
#include "sync/ServerUrl.h"
#include "sync/SyncAccountStore.h"
#include "sync/TrustedCertificateStore.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Day, abbreviated month, year and 12-hour time. askAboutCertificate formats a certificate's
// expiry with the same pattern.
QString syncTime(const SyncAccount &account)
{
    return account.lastSyncTime.toString(QStringLiteral("dd-MMM-yyyy hh:mm AP"));
}

// No account, or one with an invalid lastSyncTime, shows as never synced. Otherwise the text is
// the formatted time, a colon, then the stored result text.
QString lastSyncText(const std::optional<SyncAccount> &account)
{
    if (!account || !account->lastSyncTime.isValid())
        return frmSync::tr("Never synced.");
    return frmSync::tr("%1: %2").arg(syncTime(*account), account->lastSyncResult);
}

} // namespace

// The client is created with the window as its parent, so it goes when WA_DeleteOnClose deletes
// the window.
frmSync::frmSync(AppContext &context, PasswordKeeper &keeper, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
    , m_keeper(keeper)
    , m_client(new CalDavClient(this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(tr("Sync"));
    buildControls();
}

void frmSync::buildControls()
{
    txtServer = new QLineEdit(this);
    txtServer->setPlaceholderText(QStringLiteral("https://dav.example.org/"));
    txtUser = new QLineEdit(this);
    txtPassword = new QLineEdit(this);
    txtPassword->setEchoMode(QLineEdit::Password);
    // Broken by hand: a wrapped label in the form gets too little height.
    lblPasswordKept = new QLabel(tr("This computer has no keychain, so Dayloom\nkeeps the password only until it ends."),
                                 this);
    lblPasswordKept->setTextFormat(Qt::PlainText);
    btnFindLists = new QPushButton(tr("Find task lists"), this);
    cmbList = new QComboBox(this);
    cmbList->setMinimumContentsLength(24);
    txtNewList = new QLineEdit(this);
    txtNewList->setPlaceholderText(tr("Name of a new list"));
    btnMakeList = new QPushButton(tr("Make list"), this);
    spnInterval = new QSpinBox(this);
    // The range starts at 1, so this field can never give an interval of zero minutes.
    spnInterval->setRange(1, SyncAccount::longestIntervalMinutes);
    spnInterval->setValue(SyncAccount::defaultIntervalMinutes);
    spnInterval->setSuffix(tr(" minutes"));
    // They show the server's words: never read as rich text.
    lblLastSync = new QLabel(this);
    lblLastSync->setTextFormat(Qt::PlainText);
    lblStatus = new QLabel(this);
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);
    btnSyncNow = new QPushButton(tr("Sync now"), this);
    btnSave = new QPushButton(tr("Save"), this);
    btnClose = new QPushButton(tr("Close"), this);

    auto *form = new QFormLayout;
    m_form = form;
    form->addRow(tr("Server:"), txtServer);
    form->addRow(tr("User name:"), txtUser);
    form->addRow(tr("Password:"), txtPassword);
    form->addRow(QString(), lblPasswordKept);
    // The keychain note starts hidden. showKeychain shows it once the keeper reports that no
    // keychain answered.
    form->setRowVisible(lblPasswordKept, false);
    form->addRow(QString(), btnFindLists);
    form->addRow(tr("Task list:"), cmbList);
    auto *newList = new QHBoxLayout;
    newList->addWidget(txtNewList, 1);
    newList->addWidget(btnMakeList);
    form->addRow(QString(), newList);
    form->addRow(tr("Sync every:"), spnInterval);
    form->addRow(tr("Last sync:"), lblLastSync);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(btnSyncNow);
    buttons->addStretch(1);
    buttons->addWidget(btnSave);
    buttons->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(lblStatus);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Wraps a member handler so each click runs it through EventGuard::run with the window's
    // context. Close is connected directly, unguarded.
    const auto guarded = [this](void (frmSync::*handler)()) {
        return [this, handler] { EventGuard::run(m_context, [this, handler] { (this->*handler)(); }); };
    };
    connect(btnFindLists, &QPushButton::clicked, this, guarded(&frmSync::btnFindLists_Click));
    connect(btnMakeList, &QPushButton::clicked, this, guarded(&frmSync::btnMakeList_Click));
    connect(btnSave, &QPushButton::clicked, this, guarded(&frmSync::btnSave_Click));
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnSyncNow, &QPushButton::clicked, this, guarded(&frmSync::btnSyncNow_Click));
    // The lists found belong to the server and account they were found on.
    for (QLineEdit *account : {txtServer, txtUser}) {
        // textEdited fires only on the user's edits, not on setText, so showAccount filling the
        // fields keeps the saved list entry. Clearing m_calendarHome means lists must be found
        // again before a list can be made.
        connect(account, &QLineEdit::textEdited, this, [this] {
            cmbList->clear();
            m_calendarHome.clear();
        });
    }
}

// The connection is opened before showAccount reads from it. adjustSize runs after the fields are
// filled, so the window fits their content.
void frmSync::Form_Load()
{
    m_connection = Connection::openProgramDatabase(m_context.programDir);
    showAccount();
    adjustSize();
    WindowPlacement::centreOnScreen(this);
}

void frmSync::showAccount()
{
    // With no stored account, only the last sync label is set and the fields keep their defaults.
    const std::optional<SyncAccount> account = SyncAccountStore::read(m_connection);
    lblLastSync->setText(lastSyncText(account));
    if (!account)
        return;
    const QUrl server(account->serverUrl);
    txtUser->setText(account->userName);
    spnInterval->setValue(account->intervalMinutes);
    // The saved list goes into the combo box without a discovery, so Save works at once. Its text
    // falls back to the href when no name was stored.
    if (!account->listHref.isEmpty())
        cmbList->addItem(account->listName.isEmpty() ? account->listHref : account->listName, account->listHref);
    // Returns before the keeper is asked, so the password field stays empty and the keychain note
    // stays hidden.
    if (ServerUrl::hasUserInfo(server)) {
        // Kept so by an earlier version: shown without them, and gone from
        // the file once saved.
        txtServer->setText(server.adjusted(QUrl::RemoveUserInfo).toString());
        lblStatus->setText(tr("The saved server address held a user name or a password. Type the password in "
                              "its field and save the account to keep the address without them."));
        return;
    }
    txtServer->setText(account->serverUrl);
    QPointer<frmSync> self(this);
    // The answer may arrive after the window has closed, and the QPointer makes the callback do
    // nothing then. A password already typed is not overwritten, but m_keptPassword is still set,
    // so btnSyncNow_Click can tell a newly typed password from the kept one.
    m_keeper.read(account->serverUrl, account->userName, [self](const PasswordKeeper::Found &found) {
        if (!self)
            return;
        self->showKeychain(found.keychain);
        if (!found.password)
            return;
        self->m_keptPassword = *found.password;
        if (self->txtPassword->text().isEmpty())
            self->txtPassword->setText(*found.password);
    });
}

void frmSync::showKeychain(bool answered)
{
    // The note row shows only when no keychain answered.
    m_form->setRowVisible(lblPasswordKept, !answered);
}

void frmSync::showSyncing()
{
    btnSyncNow->setEnabled(false);
    lblStatus->setText(tr("Syncing…"));
}

// Rereads the account, because the sync that just ended may have stored a new time and result.
void frmSync::showSyncResult(const QString &result, bool failed)
{
    btnSyncNow->setEnabled(true);
    lblLastSync->setText(lastSyncText(SyncAccountStore::read(m_connection)));
    lblStatus->setText(failed ? tr("The last sync did not succeed: %1").arg(result) : result);
}

void frmSync::showWaitingForPassword(const QString &result)
{
    btnSyncNow->setEnabled(true);
    // Not the last sync's result, as if all were well since.
    const std::optional<SyncAccount> account = SyncAccountStore::read(m_connection);
    lblLastSync->setText(account && account->lastSyncTime.isValid()
                             ? tr("Waiting for the password; the last sync ran on %1.").arg(syncTime(*account))
                             : tr("Never synced; waiting for the password."));
    lblStatus->setText(result);
    if (txtPassword->text().isEmpty())
        txtPassword->setFocus();
}

// Checks in order: a non-empty, valid address, then ServerUrl's refusal, then a non-empty user
// name. The first check that fails writes the status line and gives nullopt.
std::optional<QUrl> frmSync::typedServer()
{
    const QUrl url = QUrl::fromUserInput(txtServer->text().trimmed());
    if (txtServer->text().trimmed().isEmpty() || !url.isValid()) {
        lblStatus->setText(tr("Type the address of the CalDAV server."));
        return std::nullopt;
    }
    const QString refusal = ServerUrl::refusal(url);
    if (!refusal.isEmpty()) {
        lblStatus->setText(refusal);
        return std::nullopt;
    }
    if (txtUser->text().isEmpty()) {
        lblStatus->setText(tr("Type the user name of the account."));
        return std::nullopt;
    }
    return url;
}

// Sync now is not in this list. Its enabled state follows syncs through showSyncing,
// showSyncResult and showWaitingForPassword.
void frmSync::setBusy(bool busy, const QString &status)
{
    for (QWidget *control : {static_cast<QWidget *>(btnFindLists), static_cast<QWidget *>(btnMakeList),
                             static_cast<QWidget *>(btnSave)})
        control->setEnabled(!busy);
    lblStatus->setText(status);
}

// Passes the password as typed, even if empty. The accepted certificates are read again on each
// call, so one accepted in askAboutCertificate is used by the retry.
void frmSync::prepareClient(const QUrl &server)
{
    m_client->setAccount(server, txtUser->text(), txtPassword->text());
    m_client->setTrustedCertificates(TrustedCertificateStore::read(m_connection));
}

void frmSync::btnFindLists_Click()
{
    const std::optional<QUrl> server = typedServer();
    if (!server)
        return;
    prepareClient(*server);
    setBusy(true, tr("Asking %1 for its task lists…").arg(server->host()));
    QPointer<frmSync> self(this);
    // The callback runs outside the guarded click that started it, so it enters EventGuard::run
    // again.
    m_client->discover([self](const Discovery &found) {
        if (self)
            EventGuard::run(self->m_context, [&] { self->listsFound(found); });
    });
}

// Returns true whenever it dealt with the error itself, whether by refusing or by retrying. A
// certificate error without a fingerprint returns false, so the caller shows the plain message.
bool frmSync::askAboutCertificate(const DavError &error, void (frmSync::*retry)())
{
    const ServerCertificate &certificate = error.certificate;
    if (error.kind != DavError::Certificate || certificate.sha256.isEmpty())
        return false;
    lblStatus->setText(error.message);
    QString text = tr("The server %1 shows a certificate that is not trusted:").arg(certificate.server);
    for (const QString &problem : certificate.problems)
        text += QStringLiteral("\n• ") + problem;
    text += QStringLiteral("\n\n")
        + tr("Issued to: %1\nIssued by: %2\nValid until: %3\nSHA-256 fingerprint:\n%4\n\n"
             "Accept it only if this fingerprint is the one the server's administrator gives you. "
             "Accept this certificate for %5?")
              .arg(certificate.subject, certificate.issuer,
                   certificate.expires.toLocalTime().toString(QStringLiteral("dd-MMM-yyyy hh:mm AP")),
                   certificate.sha256, certificate.server);
    const QString yes = tr("Yes");
    const QString no = tr("No");
    // Any answer other than Yes, however the dialog is left, counts as a refusal and re-enables
    // the buttons.
    if (m_context.dialogs.question({text, {yes, no}, no, no}) != yes) {
        setBusy(false, tr("Refused. %1").arg(error.message));
        return true;
    }
    TrustedCertificateStore::accept(m_connection, certificate.server, certificate.sha256);
    (this->*retry)();
    return true;
}

void frmSync::listsFound(const Discovery &found)
{
    if (!found.error.ok()) {
        if (!askAboutCertificate(found.error, &frmSync::btnFindLists_Click))
            setBusy(false, found.error.message);
        return;
    }
    m_calendarHome = found.calendarHome;
    // Remembers the selected href, so the same list stays selected if the server still has it.
    // Otherwise the combo box ends at its first entry, or empty when none were found.
    const QString chosen = cmbList->currentData().toString();
    cmbList->clear();
    for (const TaskList &list : found.lists)
        cmbList->addItem(list.displayName.isEmpty() ? list.href : list.displayName, list.href);
    const int keep = cmbList->findData(chosen);
    if (keep >= 0)
        cmbList->setCurrentIndex(keep);
    // %n with the count picks the translated plural form.
    setBusy(false, found.lists.isEmpty() ? tr("The server has no task list yet: make one below.")
                                         : tr("%n task list(s) found.", nullptr, int(found.lists.size())));
}

void frmSync::btnMakeList_Click()
{
    const QString name = txtNewList->text().trimmed();
    if (name.isEmpty()) {
        lblStatus->setText(tr("Type a name for the new list."));
        return;
    }
    // A calendar home exists only after a successful discovery, and editing the server or user
    // clears it.
    if (m_calendarHome.isEmpty()) {
        lblStatus->setText(tr("Find the server's task lists first."));
        return;
    }
    const std::optional<QUrl> server = typedServer();
    if (!server)
        return;
    prepareClient(*server);
    setBusy(true, tr("Making the list “%1”…").arg(name));
    QPointer<frmSync> self(this);
    m_client->makeList(m_calendarHome, name, [self](const CreatedList &made) {
        if (self)
            EventGuard::run(self->m_context, [&] { self->listMade(made); });
    });
}

void frmSync::listMade(const CreatedList &made)
{
    if (!made.error.ok()) {
        if (!askAboutCertificate(made.error, &frmSync::btnMakeList_Click))
            setBusy(false, made.error.message);
        return;
    }
    // The new list is appended and selected, and the entries from the last discovery stay.
    cmbList->addItem(made.list.displayName.isEmpty() ? made.list.href : made.list.displayName, made.list.href);
    cmbList->setCurrentIndex(cmbList->count() - 1);
    txtNewList->clear();
    setBusy(false, tr("The list “%1” was made.").arg(cmbList->currentText()));
}

void frmSync::btnSave_Click()
{
    const std::optional<QUrl> server = typedServer();
    if (!server)
        return;
    if (cmbList->currentIndex() < 0) {
        lblStatus->setText(tr("Choose the task list to keep in step, or make one."));
        return;
    }
    // Starts from the stored account, so fields this window does not edit, such as the last sync
    // time, survive the write.
    SyncAccount account = SyncAccountStore::read(m_connection).value_or(SyncAccount());
    account.serverUrl = server->toString();
    account.userName = txtUser->text();
    account.listHref = cmbList->currentData().toString();
    account.listName = cmbList->currentText();
    account.intervalMinutes = spnInterval->value();
    SyncAccountStore::write(m_connection, account);
    const QString password = txtPassword->text();
    if (password.isEmpty()) {
        // One given when a sync asked for it stays: an empty field is no password.
        setBusy(false, tr("Saved."));
        emit accountChanged();
        return;
    }
    // The list, make and save buttons stay disabled until the keeper answers. accountChanged is
    // emitted at once, without waiting for the password.
    setBusy(true, tr("Saved."));
    QPointer<frmSync> self(this);
    m_keeper.keep(account.serverUrl, account.userName, password, [self, password](const PasswordKeeper::Kept &kept) {
        if (!self)
            return;
        self->m_keptPassword = password;
        self->showKeychain(kept.inKeychain);
        self->setBusy(false, kept.inKeychain ? tr("Saved; the password is in the system's keychain.")
                                             : tr("Saved. %1").arg(kept.problem));
    });
    emit accountChanged();
}

// Needs a saved account, because a typed password is kept only under the saved server and user.
void frmSync::btnSyncNow_Click()
{
    const std::optional<SyncAccount> account = SyncAccountStore::read(m_connection);
    if (!account) {
        lblStatus->setText(tr("Save the account and its task list first."));
        return;
    }
    const QString typed = txtPassword->text();
    // Compares the trimmed text with the URL as it was stored, which is QUrl::toString of the
    // typed address at save time.
    const bool sameAccount = txtServer->text().trimmed() == account->serverUrl && txtUser->text() == account->userName;
    // When nothing new was typed, or the fields no longer name the saved account, the sync is
    // requested at once with what is already kept.
    if (typed.isEmpty() || typed == m_keptPassword || !sameAccount) {
        emit syncNowRequested();
        return;
    }
    // A password typed for the saved account is used at once, as if saved.
    btnSyncNow->setEnabled(false);
    QPointer<frmSync> self(this);
    m_keeper.keep(account->serverUrl, account->userName, typed, [self, typed](const PasswordKeeper::Kept &kept) {
        if (!self)
            return;
        self->m_keptPassword = typed;
        self->showKeychain(kept.inKeychain);
        self->btnSyncNow->setEnabled(true);
        // The request waits until the keeper has answered, and runs through EventGuard::run
        // because the callback is outside the click's guard.
        EventGuard::run(self->m_context, [&] { emit self->syncNowRequested(); });
    });
}
