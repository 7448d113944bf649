/*
 * Shows a tray icon through the context's tray and turns its clicks and menu choices into signals
 * for whoever owns the main window. AddTrayIcon keeps the window, icon and tooltip, then shows the
 * icon with a menu that is built on first use. HookWindow connects the tray's activated signal to
 * TrayWindowProc, and UnhookWindow cuts that connection again. The autostart check mark is read
 * again from the context each time the menu opens. The destructor unhooks and removes the icon, so
 * neither outlives this object.
 */
#include "shell/mod1.h"

#include "platform/AppContext.h"
#include "platform/AutostartEntry.h"
#include "platform/Dialogs.h"
#include "platform/EventGuard.h"
#include "platform/TrayIcon.h"

#include <QMenu>

mod1::mod1(AppContext &context, QObject *parent)
    : QObject(parent)
    , m_context(context)
{
}

mod1::~mod1()
{
    // The hook's lambda captures this but belongs to the window's connection, so it must be cut
    // before this object is gone.
    UnhookWindow();
    RemoveTrayIcon();
}

bool mod1::trayAvailable() const
{
    return m_context.tray && m_context.tray->isAvailable();
}

QMenu *mod1::menu()
{
    // Built on the first call only; the unique_ptr owns it, and later calls give the same menu.
    if (!m_menu)
        buildMenu();
    return m_menu.get();
}

void mod1::buildMenu()
{
    m_menu = std::make_unique<QMenu>();
    m_showAction = m_menu->addAction(QStringLiteral("Show Dayloom"));
    m_syncAction = m_menu->addAction(QStringLiteral("Sync…"));
    m_autostartAction = m_menu->addAction(QStringLiteral("Start with the desktop"));
    m_autostartAction->setCheckable(true);
    m_autostartAction->setEnabled(m_context.autostart != nullptr);
    m_menu->addSeparator();
    m_exitAction = m_menu->addAction(QStringLiteral("Exit"));

    connect(m_showAction, &QAction::triggered, this, [this] { emit restoreRequested(); });
    connect(m_syncAction, &QAction::triggered, this, [this] { emit syncWindowRequested(); });
    connect(m_autostartAction, &QAction::triggered, this,
            [this](bool on) { EventGuard::run(m_context, [this, on] { switchAutostart(on); }); });
    connect(m_exitAction, &QAction::triggered, this, [this] { emit exitRequested(); });
    // The check mark says what the file system says, also after a change
    // made elsewhere (the Tools window, another instance, the user).
    connect(m_menu.get(), &QMenu::aboutToShow, this, [this] { showAutostartState(); });
}

void mod1::showAutostartState()
{
    if (m_autostartAction)
        m_autostartAction->setChecked(m_context.autostart && m_context.autostart->isEnabled());
}

void mod1::switchAutostart(bool on)
{
    if (!m_context.autostart)
        return;
    const std::optional<QString> failure = m_context.autostart->setEnabled(on);
    // Read again before any message is shown, so after a failed switch the check mark still shows
    // the real state.
    showAutostartState();
    if (failure)
        m_context.dialogs.message(*failure);
}

void mod1::AddTrayIcon(QWidget *window, const QIcon &icon, const QString &toolTip)
{
    m_data.window = window;
    m_data.icon = icon;
    m_data.toolTip = toolTip;
    if (!m_context.tray)
        return;
    showAutostartState();
    m_context.tray->show(icon, toolTip, menu());
    m_iconShown = true;
}

void mod1::setToolTip(const QString &toolTip)
{
    if (m_data.toolTip == toolTip)
        return;
    m_data.toolTip = toolTip;
    if (m_iconShown && m_context.tray)
        m_context.tray->setToolTip(toolTip);
}

void mod1::RemoveTrayIcon()
{
    if (!m_iconShown || !m_context.tray)
        return;
    m_context.tray->remove();
    m_iconShown = false;
}

void mod1::HookWindow(QWidget *window)
{
    if (m_hooked || !window || !m_context.tray)
        return;
    m_hookedWindow = window;
    // The window is the connection's context, so Qt drops the connection when the window is
    // destroyed; each report arrives as lParam, with wParam 0.
    m_previousProc = QObject::connect(m_context.tray, &TrayIcon::activated, window, [this](int report) {
        EventGuard::run(m_context, [this, report] { TrayWindowProc(m_data.callbackMessage, 0, report); });
    });
    m_hooked = true;
}

void mod1::UnhookWindow()
{
    if (!m_hooked)
        return;
    QObject::disconnect(m_previousProc);
    m_hookedWindow.clear();
    m_hooked = false;
}

int mod1::TrayWindowProc(int, qintptr, qintptr lParam)
{
    if (!m_hooked)
        return 0;
    if (lParam == TrayIcon::leftClick || lParam == TrayIcon::leftDoubleClick) {
        if (m_hookedWindow)
            emit restoreRequested();
        return -1;
    }
    return 0;
}
