/*
 * Places top-level windows: centring on the window's own screen or the primary one, and restoring
 * a saved geometry only when its size fits and its grip lies on one screen.
 */
#include "platform/WindowPlacement.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <algorithm>
#include <QWidget>

void WindowPlacement::centreOnScreen(QWidget *window)
{
    const QScreen *screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The full geometry is used, panels included. A 1920-pixel-wide screen and an 801-pixel window
    // give left = 1119 / 2 = 559.
    const QRect area = screen->geometry();
    window->move(area.x() + (area.width() - window->width()) / 2,
                 area.y() + (area.height() - window->height()) / 2);
}

bool WindowPlacement::restore(QWidget *window, const QRect &saved, const QSize &minimum)
{
    QSize largest;
    // The largest width and the largest height are taken separately, so they may come from
    // different screens.
    for (const QScreen *screen : QGuiApplication::screens())
        largest = largest.expandedTo(screen->geometry().size());
    if (saved.width() < minimum.width() || saved.height() < minimum.height() || saved.width() > largest.width()
        || saved.height() > largest.height())
        return false;
    window->resize(saved.size());
    // The title bar's part that is grabbed to move the window.
    const QRect grip(saved.topLeft(), QSize(std::min(saved.width(), 100), 30));
    for (const QScreen *screen : QGuiApplication::screens()) {
        // The whole grip rectangle must lie on one screen; a grip that straddles two screens
        // counts as off-screen.
        if (screen->geometry().contains(grip)) {
            window->move(saved.topLeft());
            return true;
        }
    }
    centreOnScreen(window);
    return true;
}
