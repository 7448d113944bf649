#pragma once

class QRect;
class QSize;
class QWidget;

namespace WindowPlacement {
// left = (screen width - window width) / 2, top likewise, remainders dropped.
void centreOnScreen(QWidget *window);
// Gives WINDOW the size and place it had, SAVED, when they make sense: a
// size from MINIMUM up to the largest screen's, at a place where the window's
// top left part is on a screen; a sane size off every screen is centred.
// False, and nothing changed, for any other size.
bool restore(QWidget *window, const QRect &saved, const QSize &minimum);
} // namespace WindowPlacement
