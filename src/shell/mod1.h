#pragma once

#include <QIcon>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>

struct AppContext;
class QAction;
class QMenu;
class QWidget;

// The tray icon, its menu and the window hook. While a window is in the
// tray, the hook routes the icon's reports to TrayWindowProc, which asks
// for the window back on a single activation (the only one that
// StatusNotifierItem trays report) or a double click; the icon's menu
// offers the same, the autostart switch and the way out.
class mod1 : public QObject
{
    Q_OBJECT
public:
    // The icon as it was added, kept until it is removed.
    struct TrayIconData
    {
        QPointer<QWidget> window;
        QIcon icon;
        QString toolTip;
        int callbackMessage = 517;
    };

    explicit mod1(AppContext &context, QObject *parent = nullptr);
    ~mod1() override;
    mod1(const mod1 &) = delete;
    mod1 &operator=(const mod1 &) = delete;

    // True where the desktop has a tray to put the icon in.
    bool trayAvailable() const;

    void AddTrayIcon(QWidget *window, const QIcon &icon, const QString &toolTip);
    void RemoveTrayIcon();
    // The icon's tooltip, now and whenever it is added again.
    void setToolTip(const QString &toolTip);
    void HookWindow(QWidget *window);
    void UnhookWindow();
    // Handles one report of the icon: a left click or double click asks for
    // the window back and gives -1; every other report is left to the
    // window, which has no use for it. 0 while not hooked.
    int TrayWindowProc(int message, qintptr wParam, qintptr lParam);

    bool hooked() const { return m_hooked; }
    bool iconShown() const { return m_iconShown; }
    const TrayIconData &trayIconData() const { return m_data; }

    // The icon's menu: "Show Dayloom", "Start with the desktop", "Exit".
    QMenu *menu();
    QAction *showAction() const { return m_showAction; }
    QAction *autostartAction() const { return m_autostartAction; }
    QAction *exitAction() const { return m_exitAction; }

signals:
    // The hooked window is asked back from the tray.
    void restoreRequested();
    // The user chose Exit in the icon's menu.
    void exitRequested();
    // The user chose Sync… in the icon's menu.
    void syncWindowRequested();

private:
    void buildMenu();
    void showAutostartState();
    void switchAutostart(bool on);

    AppContext &m_context;
    TrayIconData m_data;
    bool m_iconShown = false;
    bool m_hooked = false;
    QPointer<QWidget> m_hookedWindow;
    QMetaObject::Connection m_previousProc;
    std::unique_ptr<QMenu> m_menu;
    QAction *m_showAction = nullptr;
    QAction *m_syncAction = nullptr;
    QAction *m_autostartAction = nullptr;
    QAction *m_exitAction = nullptr;
};
