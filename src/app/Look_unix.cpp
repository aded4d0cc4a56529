#include "app/LookNative.h"

namespace look::native {

// The platform theme (or Qt's own default) already is the desktop's interface font.
DialogFont systemDialogFont() {
    return {};
}

} // namespace look::native
