#pragma once

class QWidget;

namespace WindowPlacement {
// left = (screen width - window width) / 2, top likewise, remainders dropped.
void centreOnScreen(QWidget *window);
} // namespace WindowPlacement
