/*
 * Implements NativeFile with Win32 handles, where share modes stand in for locks: an exclusive
 * open shares nothing, and a shared one shares reading and writing. open may wait through brief
 * holds through retryWhileHeld. Reads and writes pass each offset in an OVERLAPPED and move at
 * most 1 GiB per call. heldByOther remembers when it last found a file held after a full wait.
 */
#include "tables/NativeFile.h"

#include "text/SystemError.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <chrono>

namespace tables::detail {

namespace {
HANDLE handle(qintptr h) {
    return reinterpret_cast<HANDLE>(h);
}

// In the words of our messages, as on every system.
QString reasonOf(int code) {
    return text::systemReasonAndAdvice(std::error_code(code, std::system_category()));
}

QString lastError() {
    return reasonOf(static_cast<int>(GetLastError()));
}
} // namespace

// Share modes do the locking: none for exclusive use, read and write for shared use, so
// that a conflicting open fails with a sharing violation. Access denied is not waited for:
// it means the file can only be read.
NativeFile::OpenResult NativeFile::open(const QString& path, LockKind lock, bool create,
                                        QString* error, OnHold onHold) {
    close();
    const DWORD share = lock == LockKind::Exclusive ? 0 : (FILE_SHARE_READ | FILE_SHARE_WRITE);
    const auto wpath = reinterpret_cast<const wchar_t*>(path.utf16());
    HANDLE h = INVALID_HANDLE_VALUE;
    bool canWrite = true;
    const auto attempt = [&] {
        // Reset on every try, because an earlier try may have fallen back to read-only.
        canWrite = true;
        h = CreateFileW(wpath, GENERIC_READ | GENERIC_WRITE, share, nullptr,
                        create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Access denied on an existing file means it can only be read; it is opened read-only at
        // once, within the same try, rather than waited for.
        if (h == INVALID_HANDLE_VALUE && !create && GetLastError() == ERROR_ACCESS_DENIED) {
            canWrite = false;
            h = CreateFileW(wpath, GENERIC_READ, share, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        }
        return h == INVALID_HANDLE_VALUE ? static_cast<int>(GetLastError()) : 0;
    };
    // Only sharing and lock violations are retried; with Fail, the single try's code stands.
    const int code = onHold == OnHold::Wait ? retryWhileHeld(attempt, heldAgainstOpen) : attempt();
    if (code != 0) {
        *error = reasonOf(code);
        // A hold still there after the wait is reported as Locked, the same result as another
        // run's lock.
        if (heldAgainstOpen(code))
            return OpenResult::Locked;
        if (static_cast<DWORD>(code) == ERROR_FILE_NOT_FOUND ||
            static_cast<DWORD>(code) == ERROR_PATH_NOT_FOUND)
            return OpenResult::Missing;
        return OpenResult::Failed;
    }
    handle_ = reinterpret_cast<qintptr>(h);
    writable_ = canWrite;
    path_ = path;
    return OpenResult::Ok;
}

void NativeFile::close() {
    if (isOpen())
        CloseHandle(handle(handle_));
    handle_ = -1;
    writable_ = false;
}

bool NativeFile::isOpen() const {
    return handle_ != -1;
}

qint64 NativeFile::size(QString* error) const {
    LARGE_INTEGER s;
    if (!GetFileSizeEx(handle(handle_), &s)) {
        *error = lastError();
        return -1;
    }
    return s.QuadPart;
}

bool NativeFile::nativeReadAt(qint64 offset, char* data, qint64 size, qint64* got,
                              QString* error) const {
    qint64 done = 0;
    while (done < size) {
        OVERLAPPED at{};
        // The 64-bit offset is split into 32-bit halves. Example: 5 GiB is 0x140000000, which
        // gives OffsetHigh 1 and Offset 0x40000000.
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD n = 0;
        // ReadFile takes a 32-bit count, so each call asks for at most 1 GiB (1 << 30); 3 GiB
        // takes three calls.
        const DWORD want = static_cast<DWORD>(qMin<qint64>(size - done, 1 << 30));
        if (!ReadFile(handle(handle_), data + done, want, &n, &at)) {
            // Reading at or past the end gives ERROR_HANDLE_EOF, which ends the read with what has
            // come so far.
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            *error = lastError();
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    *got = done;
    return true;
}

bool NativeFile::nativeReadAll(QByteArray* out, QString* error) const {
    const qint64 total = size(error);
    if (total < 0)
        return false;
    out->resize(total);
    qint64 done = 0;
    while (done < total) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(done);
        at.OffsetHigh = static_cast<DWORD>(done >> 32);
        DWORD got = 0;
        const DWORD want = static_cast<DWORD>(qMin<qint64>(total - done, 1 << 30));
        if (!ReadFile(handle(handle_), out->data() + done, want, &got, &at)) {
            *error = lastError();
            return false;
        }
        if (got == 0)
            break;
        done += got;
    }
    out->resize(done);
    return true;
}

bool NativeFile::nativeTruncate(qint64 size, QString* error) {
    LARGE_INTEGER at;
    at.QuadPart = size;
    // SetEndOfFile cuts or extends the file at the handle's current position, hence the seek to
    // size first.
    if (!SetFilePointerEx(handle(handle_), at, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handle(handle_))) {
        *error = lastError();
        return false;
    }
    return true;
}

bool NativeFile::nativeWriteAt(qint64 offset, const char* data, qint64 size, QString* error) {
    qint64 done = 0;
    while (done < size) {
        OVERLAPPED at{};
        const qint64 pos = offset + done;
        at.Offset = static_cast<DWORD>(pos);
        at.OffsetHigh = static_cast<DWORD>(pos >> 32);
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(qMin<qint64>(size - done, 1 << 30));
        // A write that puts no bytes counts as a failure, so the loop cannot spin.
        if (!WriteFile(handle(handle_), data + done, want, &put, &at) || put == 0) {
            *error = lastError();
            return false;
        }
        done += put;
    }
    return true;
}

namespace {
// When a file was still held after a whole wait, the check that asked is going to refuse
// anyway (another program, Tempolan maybe, has the tables open): the files it checks next
// are not waited for again, so a refusal never takes several waits.
std::chrono::steady_clock::time_point heldForGoodAt;
constexpr auto kNoWaitAfterHeldForGood = std::chrono::seconds(2);
} // namespace

bool heldByOther(const QString& path) {
    const auto wpath = reinterpret_cast<const wchar_t*>(path.utf16());
    // Opening with no sharing fails with a sharing violation while another handle has the file
    // open for reading or writing; the probe's handle is closed at once.
    const auto attempt = [&] {
        HANDLE h = CreateFileW(wpath, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return static_cast<int>(GetLastError());
        CloseHandle(h);
        return 0;
    };
    // A zero count means heldForGoodAt was never set. Within 2 s of a held-for-good result, the
    // check tries once instead of waiting again.
    const bool justRefused =
        heldForGoodAt.time_since_epoch().count() != 0 &&
        std::chrono::steady_clock::now() - heldForGoodAt < kNoWaitAfterHeldForGood;
    const int code = justRefused ? attempt() : retryWhileHeld(attempt, heldAgainstOpen);
    // Only a sharing violation counts as held; a missing file, access denied, a lock violation and
    // every other failure answer false.
    if (static_cast<DWORD>(code) != ERROR_SHARING_VIOLATION)
        return false;
    heldForGoodAt = std::chrono::steady_clock::now();
    return true;
}

} // namespace tables::detail
