#include "shell/mod1.h"

#include "app/frmTaskManager.h"
#include "platform/AppContext.h"
#include "platform/EventGuard.h"
#include "platform/TrayIcon.h"

mod1::mod1(AppContext &context)
    : m_context(context)
{
}

mod1::~mod1()
{
    UnhookWindow();
    RemoveTrayIcon();
}

bool mod1::trayAvailable() const
{
    return m_context.tray && m_context.tray->isAvailable();
}

void mod1::AddTrayIcon(QWidget *window, const QIcon &icon, const QString &toolTip)
{
    m_data.window = window;
    m_data.icon = icon;
    m_data.toolTip = toolTip;
    if (!m_context.tray)
        return;
    m_context.tray->show(icon, toolTip);
    m_iconShown = true;
}

void mod1::RemoveTrayIcon()
{
    if (!m_iconShown || !m_context.tray)
        return;
    m_context.tray->remove();
    m_iconShown = false;
}

void mod1::HookWindow(frmTaskManager *window)
{
    if (m_hooked || !window || !m_context.tray)
        return;
    m_hookedWindow = window;
    m_previousProc = QObject::connect(m_context.tray, &TrayIcon::activated, window, [this](int report) {
        EventGuard::run(m_context, [this, report] {
            TrayWindowProc(m_data.callbackMessage, 0, report);
        });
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
    if (lParam == TrayIcon::leftDoubleClick) {
        if (m_hookedWindow)
            m_hookedWindow->SysTrayMouseEventHandler();
        return -1;
    }
    return 0;
}
