#include "app/LookNative.h"

#include <windows.h>

namespace look::native {

// The message font of the non-client metrics is what Windows itself uses in its dialogs
// (and what a "larger text" setting enlarges); Qt's default is the older stock GUI font.
DialogFont systemDialogFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0))
        return {};
    const LOGFONTW& font = metrics.lfMessageFont;
    DialogFont result;
    result.family = QString::fromWCharArray(font.lfFaceName);
    if (HDC screen = GetDC(nullptr)) {
        const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        if (dpi > 0 && font.lfHeight != 0)
            result.points = 72.0 * (font.lfHeight < 0 ? -font.lfHeight : font.lfHeight) / dpi;
    }
    return result;
}

} // namespace look::native
