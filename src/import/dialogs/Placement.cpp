/*
 * Grows the wanted size to the layout's minimum, caps it to the screen's free area less a margin,
 * then centres the window there.
 */
#include "import/dialogs/Placement.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

void placeOnScreen(QWidget& window, QSize want) {
    want = want.expandedTo(window.minimumSizeHint());
    const QScreen* s = window.screen();
    if (!s) {
        window.resize(want);
        return;
    }
    const QRect avail = s->availableGeometry();
    window.resize(want.boundedTo(avail.size() - QSize(24, 64)));
    window.move(avail.center() - window.rect().center());
}
