#pragma once

#include "MainWindowFixture.h"
#include "ServerProcess.h"
#include "sync/SyncScheduler.h"
#include "syncwindow/frmSync.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// The steps of the tests that drive the main window's sync against Radicale.
namespace SyncWindowSteps {

// Waits until the window's buttons work again after a request.
inline bool settled(frmSync &window)
{
    return QTest::qWaitFor([&] { return window.btnSave->isEnabled(); }, 10000);
}

inline void typeAccount(frmSync &window, const QString &server, const QString &user, const QString &password)
{
    window.txtServer->setText(server);
    window.txtUser->setText(user);
    window.txtPassword->setText(password);
}

// Radicale's account typed, a new list NAME made and the account saved, as
// the user does it.
inline bool saveNewList(frmSync &window, const QUrl &server, const QString &name)
{
    typeAccount(window, server.toString(), RadicaleServer::user, RadicaleServer::password);
    window.btnFindLists->click();
    if (!settled(window))
        return false;
    window.txtNewList->setText(name);
    window.btnMakeList->click();
    if (!settled(window) || window.cmbList->currentText() != name)
        return false;
    window.btnSave->click();
    return true;
}

// The window's scheduler with short delays; FINISHED counts its syncs.
inline SyncScheduler *quickScheduler(MainWindowFixture &f, QObject *context, int &finished)
{
    SyncScheduler *scheduler = f.window.syncScheduler();
    if (scheduler) {
        scheduler->setDelays({0, 200, 100});
        QObject::connect(scheduler, &SyncScheduler::syncFinished, context, [&finished] { ++finished; });
    }
    return scheduler;
}

// Until no sync runs and none has ended for a while.
inline bool settle(const SyncScheduler *scheduler, const int &finished)
{
    int seen = -1;
    return QTest::qWaitFor(
        [&] {
            const bool quiet = !scheduler->isRunning() && finished == seen;
            seen = finished;
            if (!quiet)
                QTest::qWait(600);
            return quiet;
        },
        30000);
}

} // namespace SyncWindowSteps
