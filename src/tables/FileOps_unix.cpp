/*
 * Each operation is a single std::filesystem or QFile call with no retry: onHold is ignored, and
 * both hold checks answer false for every code.
 */
#include "tables/FileOps.h"

#include <QDir>
#include <QFile>
#include <filesystem>

// Nothing here holds a file against a rename or a removal: each operation is one call.
namespace tables {

namespace {
namespace fs = std::filesystem;

fs::path fsPath(const QString& path) {
    // Built from UTF-16, so names outside the local 8-bit encoding reach std::filesystem as Qt
    // holds them.
    return fs::path(QDir::toNativeSeparators(path).toStdU16String());
}
} // namespace

bool heldAgainstOpen(int) {
    return false;
}

bool heldAgainstChange(int) {
    return false;
}

bool renamePath(const QString& from, const QString& to, std::error_code* error, OnHold) {
    // error must point somewhere, because the outcome is read back from *error after the call.
    fs::rename(fsPath(from), fsPath(to), *error);
    return !*error;
}

bool renameToFreeName(const QString& from, const QString& to) {
    return QFile::rename(from, to);
}

bool removePath(const QString& path, std::error_code* error, OnHold) {
    fs::remove(fsPath(path), *error);
    return !*error;
}

bool removeFile(const QString& path) {
    return QFile::remove(path);
}

bool removeTree(const QString& path, std::error_code* error, OnHold) {
    fs::remove_all(fsPath(path), *error);
    return !*error;
}

} // namespace tables
