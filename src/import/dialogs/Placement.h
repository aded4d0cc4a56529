#pragma once

#include <QSize>

class QWidget;

// Sizes a window that has just been shown to `want` (at least what its layout needs), but
// never beyond its screen: room is left for a window manager's frame and title bar and for
// the taskbar. Then centres it on that screen.
void placeOnScreen(QWidget& window, QSize want);
