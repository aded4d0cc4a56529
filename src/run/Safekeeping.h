#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// What keeps a school's working tables whole: one run at a time per working folder, and a
// set of tables that a run replaces either replaced whole or left as it was, even when the
// process is killed or the machine loses power.
//
// A run that replaces tables builds the new ones in a scratch folder and puts them in
// place at its very end, by renames. All of it lives in one subfolder of the working
// folder, VELTRA_RESPALDO (the same disk, so that putting tables in place is renaming):
//   BLOQUEO      the lock file every run holds from start to end
//   IDENTIDAD    a token made once for this working folder
//   PREPARANDO   a run at work: TABLAS, the scratch folder where it builds the new tables
//                (the working folder untouched; the next run only removes it)
//   SUSTITUYENDO the new tables being put in place: CAMBIO lists each file before and
//                after, ANTERIOR receives the tables replaced, HECHO marks the end
//   ANTERIOR     the tables as they were before the last completed import or restore,
//                for `restore`: MANIFIESTO (what they were, by checksum, and who replaced
//                them when), HECHO (what replaced them), the files
//   EN_CURSO     left only by an earlier version of the tool: its run in progress
//   DESCARTAR    a folder being removed
// Each of these files ends with its own checksum and appears under its name only whole. A
// bookkeeping call that fails is an error, never "nothing there": tables are let go only
// once what stands in their place has been checked.
namespace run {

// VELTRA_RESPALDO in the working folder.
QString backupFolder(const QString& workDir);

// The exclusive lock of a working folder, held for as long as the object lives. The
// operating system drops it with the process, so a killed run leaves no stale lock.
class FolderLock {
public:
    enum class Need { Required, IfWritable };
    // Throws RunError naming the folder when another run holds it, or when the lock file
    // cannot be made. With IfWritable a folder that cannot be written at all (its
    // permissions or a read-only file system) is used without the lock (ownsLock() false):
    // no import can run there either; unless an unfinished one is there.
    FolderLock(const QString& workDir, Need need);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool ownsLock() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Finishes what a run killed in the middle left: drops a scratch folder, finishes a
// replacement that had completed or puts back the tables of one that had not. Returns one
// line for the user when the working tables were concerned, else an empty text. Call under
// the lock. Refuses (RunError) to put back tables taken in another folder, or tables
// changed since in a way the interrupted run did not, unless force. *undone: an
// unfinished replacement was undone.
QString finishInterrupted(const QString& workDir, bool force = false, bool* undone = nullptr);

// Who replaced a set of tables, and when: what `restore` says it puts back.
struct SetOrigin {
    enum class By { Import, Restore };
    By by = By::Import;
    QString document; // the document imported (its file name); empty for a restore
    QDateTime when;   // local time
};

// The working folder's tables that a run may replace, copied into a scratch folder where
// the run builds the new ones. The working folder is not touched until replace(); unless
// it is called, the scratch folder goes with the object (or with the next run, after a
// kill).
class StagedTables {
public:
    // tables: names without ".DBF"; their .DBF and .MDX files are copied. A table that is
    // a symbolic link or no regular file is refused before anything is copied.
    StagedTables(const QString& workDir, const QStringList& tables);
    ~StagedTables();
    StagedTables(const StagedTables&) = delete;
    StagedTables& operator=(const StagedTables&) = delete;

    // Where the run builds its tables.
    QString folder() const;

    // The tables whose files in the scratch folder are no longer those copied: what
    // replace() puts in place, in the order given.
    QStringList changedTables() const;

    // Puts the changed tables in place (none changed: nothing happens, and the set
    // `restore` puts back stays as it was). First checks that none of the working folder's
    // has changed since it was copied and that no other program holds one (RunError naming
    // them, nothing touched). Then renames them into place under a record that the next
    // run finishes or undoes after a kill; a failure on the way puts the old ones back
    // before it is reported. The tables replaced become the set `restore` puts back. Once
    // the new tables are in place the run has completed: a failure tidying up afterwards is
    // returned as a warning (empty when none).
    QString replace(const SetOrigin& origin);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The set `restore` would put back: who replaced it and when, and its tables. nullopt
// when there is none.
struct RestorableSet {
    SetOrigin origin;
    bool originKnown = false; // false for a set kept by an earlier version of the tool
    QStringList tables;
    QString folder; // where its tables are kept, readable as a working folder's
};
std::optional<RestorableSet> restorableSet(const QString& workDir);

struct RestoreResult {
    bool restored = false;
    QStringList changed; // tables changed since the import, when refused for that
    QStringList tables;  // what was put back (or removed)
    QString message;     // Spanish, for the user
    QString warning;     // restored, but the copies could not be tidied
};

// Puts back the tables as they were before the last completed import (or restore). The
// set it replaces is kept in their place, so a second restore undoes the first. Refuses,
// naming them, when tables were changed since that import, unless force. Call under
// the lock, after finishInterrupted.
RestoreResult restoreLastImport(const QString& workDir, bool force);

// `restore` whole: takes the folder's lock, finishes what a killed run left (undoing a
// replacement that had not finished is then the undo, and it stops there), then puts back
// the last set. Throws RunError when it cannot start or fails on the way.
RestoreResult undoLastImport(const QString& workDir, bool force);

} // namespace run
