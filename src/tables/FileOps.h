#pragma once

#include <QList>
#include <QString>
#include <functional>
#include <system_error>

// Renaming and removing the tables and the files kept beside them. On Windows a virus
// scanner or an indexer may open a file it has just seen, sharing nothing, for a moment:
// an operation that meets such a hold is tried again for a few seconds before it fails.
// Elsewhere each is one call to the system.
namespace tables {

// Whether an operation that meets a file held by another program waits for a brief hold
// to end (tables, copies, bookkeeping) or fails at once (the lock of a run: a second run
// is told straight away).
enum class OnHold { Wait, Fail };

// The pauses, in milliseconds, between the tries of an operation that meets a hold: short
// at first, then longer, about 5 s in all.
QList<int> holdPauses();

// Tries `attempt` (0 when it worked, else the system's error code) until it works or fails
// with a code for which isHold is false, pausing as holdPauses() says in between; returns
// the last code. pause sleeps for the milliseconds given (tests pass one that does not).
int retryWhileHeld(const std::function<int()>& attempt, const std::function<bool(int)>& isHold,
                   const std::function<void(int)>& pause = {});

// Whether a failure with this system error code is another program's hold that may end
// soon: for opening and flushing (a sharing or lock violation; access denied means the
// file cannot be written), and for renaming and removing, where access denied also
// comes from a file deleted but still held open. Never so outside Windows.
bool heldAgainstOpen(int code);
bool heldAgainstChange(int code);

// Renames a file or folder, replacing a file that `to` names (std::filesystem's rename).
// onHold (here and below): Fail where a hold is not worth waiting for, as when tidying up
// what the next run tidies up anyway.
bool renamePath(const QString& from, const QString& to, std::error_code* error,
                OnHold onHold = OnHold::Wait);
// Renames a file to a name that nothing has (QFile's rename).
bool renameToFreeName(const QString& from, const QString& to);
// Removes a file or an empty folder; nothing there is no error (std::filesystem's remove).
bool removePath(const QString& path, std::error_code* error, OnHold onHold = OnHold::Wait);
// Removes a file, true when it did (QFile's remove).
bool removeFile(const QString& path);
// Removes a folder and all it holds; nothing there is no error.
bool removeTree(const QString& path, std::error_code* error, OnHold onHold = OnHold::Wait);

} // namespace tables
