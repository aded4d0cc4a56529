/*
 * Carries out renames and removals with Win32 calls, keeping each failure's system error code,
 * which decides whether a try is repeated. Each operation wraps its call in an attempt that
 * returns 0 or GetLastError(). tryOnce runs that attempt, either waiting through holds or trying
 * once as onHold says. done then turns the last code into the result and *error. Removals count a
 * path not found as removed, and removeTree empties a folder depth first before removing it.
 */
#include "tables/FileOps.h"

#include <QDir>
#include <QStringList>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

// The Win32 calls themselves: Qt's and the C++ library's renames and removals keep no
// system error code, and the code is what tells a brief hold from a lasting failure.
namespace tables {

namespace {

std::wstring wide(const QString& path) {
    return QDir::toNativeSeparators(path).toStdWString();
}

// A folder keeps a file deleted while another program holds it open until it lets go.
bool heldInFolder(int code) {
    // Example: a scanner still holds a file deleted from the folder, so RemoveDirectoryW fails
    // with ERROR_DIR_NOT_EMPTY; counting that as a hold lets the removal wait until the file is
    // gone.
    return heldAgainstChange(code) || static_cast<DWORD>(code) == ERROR_DIR_NOT_EMPTY;
}

int lastCode(BOOL ok) {
    return ok ? 0 : static_cast<int>(GetLastError());
}

bool done(int code, std::error_code* error) {
    if (code == 0) {
        error->clear();
        return true;
    }
    *error = std::error_code(code, std::system_category());
    return false;
}

int tryOnce(const std::function<int()>& attempt, bool (*isHold)(int), OnHold onHold) {
    return onHold == OnHold::Wait ? retryWhileHeld(attempt, isHold) : attempt();
}

bool missing(int code) {
    const auto c = static_cast<DWORD>(code);
    return c == ERROR_FILE_NOT_FOUND || c == ERROR_PATH_NOT_FOUND;
}

} // namespace

bool heldAgainstOpen(int code) {
    const auto c = static_cast<DWORD>(code);
    return c == ERROR_SHARING_VIOLATION || c == ERROR_LOCK_VIOLATION;
}

bool heldAgainstChange(int code) {
    return heldAgainstOpen(code) || static_cast<DWORD>(code) == ERROR_ACCESS_DENIED;
}

bool renamePath(const QString& from, const QString& to, std::error_code* error, OnHold onHold) {
    const std::wstring a = wide(from), b = wide(to);
    const int code = tryOnce(
        [&] {
            // MOVEFILE_COPY_ALLOWED lets a move to another volume copy and then delete;
            // REPLACE_EXISTING matches the replacing rename of std::filesystem.
            return lastCode(MoveFileExW(a.c_str(), b.c_str(),
                                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED));
        },
        heldAgainstChange, onHold);
    return done(code, error);
}

bool renameToFreeName(const QString& from, const QString& to) {
    const std::wstring a = wide(from), b = wide(to);
    // Without REPLACE_EXISTING the move fails when `to` already names something; a hold is always
    // waited for here.
    return retryWhileHeld(
               [&] { return lastCode(MoveFileExW(a.c_str(), b.c_str(), MOVEFILE_COPY_ALLOWED)); },
               heldAgainstChange) == 0;
}

bool removePath(const QString& path, std::error_code* error, OnHold onHold) {
    const std::wstring w = wide(path);
    // Read first to choose RemoveDirectoryW or DeleteFileW; a path already gone counts as removed,
    // both here and after the try.
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int code = static_cast<int>(GetLastError());
        return done(missing(code) ? 0 : code, error);
    }
    const bool folder = attributes & FILE_ATTRIBUTE_DIRECTORY;
    const int code = tryOnce(
        [&] { return lastCode(folder ? RemoveDirectoryW(w.c_str()) : DeleteFileW(w.c_str())); },
        heldAgainstChange, onHold);
    return done(missing(code) ? 0 : code, error);
}

bool removeFile(const QString& path) {
    const std::wstring w = wide(path);
    return retryWhileHeld([&] { return lastCode(DeleteFileW(w.c_str())); }, heldAgainstChange) == 0;
}

bool removeTree(const QString& path, std::error_code* error, OnHold onHold) {
    const std::wstring w = wide(path);
    const DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const int code = static_cast<int>(GetLastError());
        return done(missing(code) ? 0 : code, error);
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return removePath(path, error, onHold);
    // A link to a folder goes alone, not what it points to.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        QStringList names;
        WIN32_FIND_DATAW found;
        // Every name is collected and the search handle closed before anything inside is removed.
        HANDLE h = FindFirstFileW((w + L"\\*").c_str(), &found);
        if (h == INVALID_HANDLE_VALUE)
            return done(static_cast<int>(GetLastError()), error);
        do {
            const QString name = QString::fromWCharArray(found.cFileName);
            if (name != QLatin1String(".") && name != QLatin1String(".."))
                names << name;
        } while (FindNextFileW(h, &found));
        // ERROR_NO_MORE_FILES means the listing is complete; any other code means it stopped
        // early.
        const DWORD end = GetLastError();
        FindClose(h);
        if (end != ERROR_NO_MORE_FILES)
            return done(static_cast<int>(end), error);
        // Entries recurse through removeTree, which sends plain files to removePath; the first
        // failure stops the walk with its code in *error.
        for (const QString& name : names)
            if (!removeTree(QDir(path).filePath(name), error, onHold))
                return false;
    }
    const int code =
        tryOnce([&] { return lastCode(RemoveDirectoryW(w.c_str())); }, heldInFolder, onHold);
    return done(missing(code) ? 0 : code, error);
}

} // namespace tables
