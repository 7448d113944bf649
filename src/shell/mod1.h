#pragma once

#include <QIcon>
#include <QMetaObject>
#include <QPointer>
#include <QString>

struct AppContext;
class frmTaskManager;
class QWidget;

// The tray icon and the window hook of the main window. While the window is
// in the tray, the hook routes the icon's mouse reports to TrayWindowProc,
// which brings the window back on a left double click.
class mod1
{
public:
    // The icon as it was added, kept until it is removed.
    struct TrayIconData
    {
        QPointer<QWidget> window;
        QIcon icon;
        QString toolTip;
        int callbackMessage = 517;
    };

    explicit mod1(AppContext &context);
    ~mod1();
    mod1(const mod1 &) = delete;
    mod1 &operator=(const mod1 &) = delete;

    // True where the desktop has a tray to put the icon in.
    bool trayAvailable() const;

    void AddTrayIcon(QWidget *window, const QIcon &icon, const QString &toolTip);
    void RemoveTrayIcon();
    void HookWindow(frmTaskManager *window);
    void UnhookWindow();
    // Handles one report of the icon: a left double click (lParam 515)
    // restores the window and gives -1; every other report is left to the
    // window, which has no use for it. 0 while not hooked.
    int TrayWindowProc(int message, qintptr wParam, qintptr lParam);

    bool hooked() const { return m_hooked; }
    bool iconShown() const { return m_iconShown; }
    const TrayIconData &trayIconData() const { return m_data; }

private:
    AppContext &m_context;
    TrayIconData m_data;
    bool m_iconShown = false;
    bool m_hooked = false;
    QPointer<frmTaskManager> m_hookedWindow;
    QMetaObject::Connection m_previousProc;
};
