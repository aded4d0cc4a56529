#include "run/Durable.h"
#include "tables/FileOps.h"
#include "text/SystemError.h"

#include <windows.h>

namespace run {

// A scanner may hold a table it has just seen for a moment; access denied is not waited
// for (the file cannot be written).
bool syncFile(const QString& path, QString* error) {
    const auto wpath = reinterpret_cast<LPCWSTR>(path.utf16());
    HANDLE h = INVALID_HANDLE_VALUE;
    const int code = tables::retryWhileHeld(
        [&] {
            h = CreateFileW(wpath, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            return h == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0;
        },
        tables::heldAgainstOpen);
    int failed = code;
    if (failed == 0 && !FlushFileBuffers(h))
        failed = static_cast<int>(GetLastError());
    if (h != INVALID_HANDLE_VALUE)
        CloseHandle(h);
    if (failed != 0 && error)
        *error = text::systemReasonAndAdvice(std::error_code(failed, std::system_category()));
    return failed == 0;
}

void syncFolder(const QString&) {
    // NTFS records a folder's entries in its journal: nothing to flush.
}

} // namespace run
