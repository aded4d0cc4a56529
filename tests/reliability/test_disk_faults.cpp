// A disk that fails (full, answering with errors, or the process killed at a system call)
// while an import, a restore or the next run's recovery works: the working folder is left
// as it was or as the whole run left it, every table reads, and the copies still restore.

#include "ReliabilityFixture.h"
#include "SyscallFaults.h"

#include "run/Safekeeping.h"
#include "text/SystemError.h"

#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace {

using namespace reliability;

QStringList restoreArgs(const QString& work) {
    return {QStringLiteral("restore"), QStringLiteral("--workdir"), work};
}

QString inBackup(const QString& work, const QString& name) {
    return run::backupFolder(work) + u'/' + name;
}

// The new file of a table, renamed from the scratch folder into the working folder.
QByteArray intoPlace(const char* table) {
    return QByteArray("SUSTITUYENDO/TABLAS/") + table + ".DBF\", \"";
}

// The school imported whole; another school's import (one subject renamed, which replaces
// ASIGNOMT, ASIGNOMT2 and PROFT, in that order) on top of it is what the faulted runs
// attempt.
class DiskFaults : public SchoolTest {
protected:
    QMap<QString, QByteArray> before;   // the school's tables
    QMap<QString, QByteArray> imported; // the other document's, imported whole
    QString codes;
    QString other;

    void SetUp() override {
        SchoolTest::SetUp();
        importSchool();
        codes = dir.filePath(QStringLiteral("codigos.csv"));
        writeFile(codes, "CLAVE,NIVEL,CURSO\n500,ESO,1\n600,ESO,2\n");
        QByteArray text = schoolDocument();
        text.replace("Lengua", "Lenguas");
        other = dir.filePath(QStringLiteral("VELTRA/otro.xml"));
        writeFile(other, text);
        before = tablesNow();
        ASSERT_EQ(tool(importArgs()).exitCode, 0);
        imported = tablesNow();
        ASSERT_EQ(tool(restoreArgs(work)).exitCode, 0);
        ASSERT_TRUE(tablesNow() == before);
    }

    ToolResult tool(const QStringList& args) const { return runProcess(batchTool(), args); }

    QStringList importArgs() const {
        return {QStringLiteral("import"),    other,
                QStringLiteral("--workdir"), work,
                QStringLiteral("--catalog"), catalogPath(),
                QStringLiteral("--codes"),   codes,
                QStringLiteral("--frames"),  QStringLiteral("M1")};
    }
    QStringList exportArgs() const {
        return {QStringLiteral("export"), document, QStringLiteral("--workdir"), work};
    }

    // The tables, the typed codes aside (they outlive a run that does not finish).
    QMap<QString, QByteArray> tablesNow() const { return snapshotButCodes(work); }
    // The header's date of last update aside.
    bool isWholeImport() const {
        const QMap<QString, QByteArray> now = tablesNow();
        if (now.keys() != imported.keys())
            return false;
        for (auto it = imported.cbegin(); it != imported.cend(); ++it) {
            if (now.value(it.key()).mid(4) != it.value().mid(4))
                return false;
        }
        return true;
    }

    // The tool run from the folder as it is now, with one system call failing.
    ToolResult faulted(const QStringList& args, const SyscallFault& fault, bool* found) {
        const QMap<QString, QByteArray> state = wholeTree(work);
        return runWithFault(
            batchTool(), args, fault,
            [&] {
                putTree(work, state);
                QFile::remove(output);
            },
            found);
    }

    // The other school's import killed at a system call.
    void killImportAt(const SyscallFault& fault) {
        bool found = false;
        const ToolResult r = faulted(importArgs(), fault, &found);
        ASSERT_TRUE(found) << "the call to kill at was not met";
        ASSERT_TRUE(r.killed) << r.said().toStdString();
    }

    // Killed half way through putting its tables in place: ASIGNOMT is the new one,
    // ASIGNOMT2 is out of the working folder, PROFT still the old one.
    void killImportInTheSwap() {
        ASSERT_NO_FATAL_FAILURE(
            killImportAt(syscallFault("rename", intoPlace("ASIGNOMT2").constData(), "KILL")));
        ASSERT_TRUE(QFileInfo::exists(inBackup(work, QStringLiteral("SUSTITUYENDO"))));
        ASSERT_FALSE(QFileInfo::exists(inBackup(work, QStringLiteral("SUSTITUYENDO/HECHO"))));
        ASSERT_FALSE(tablesNow() == before);
        ASSERT_FALSE(isWholeImport());
    }

    // Killed once every table was in place and the end recorded, as it tidied up.
    void killImportAfterTheEnd() {
        ASSERT_NO_FATAL_FAILURE(killImportAt(syscallFault("rename", "SUSTITUYENDO/ANTERIOR\", \"",
                                                          "KILL", "SUSTITUYENDO/HECHO\")")));
        ASSERT_TRUE(QFileInfo::exists(inBackup(work, QStringLiteral("SUSTITUYENDO/HECHO"))));
        ASSERT_TRUE(isWholeImport());
    }

    // What is left after the faulted run and the next one: the tables as before, or the
    // whole import (which restore then undoes); every table reads; nothing left half
    // done in the bookkeeping; and nothing was said in the system's English.
    void expectBeforeOrWhole(const ToolResult& faulted) {
        const ToolResult next = tool(exportArgs());
        EXPECT_TRUE(englishSystemText(faulted.said()).isEmpty()) << faulted.said().toStdString();
        EXPECT_TRUE(englishSystemText(next.said()).isEmpty()) << next.said().toStdString();
        expectEveryTableReads(work);
        EXPECT_EQ(runLeftovers(work), QStringList()) << next.said().toStdString();
        if (tablesNow() == before)
            return;
        EXPECT_TRUE(isWholeImport())
            << "half one school, half the other: " << faulted.said().toStdString() << " / "
            << next.said().toStdString();
        const ToolResult back = tool(restoreArgs(work));
        EXPECT_EQ(back.exitCode, 0) << back.said().toStdString();
        EXPECT_TRUE(tablesNow() == before) << "restore did not bring the school back";
    }
};

// ---- One system call failing, where the bookkeeping is most exposed ----------------------

enum class Start { Completed, KilledInTheSwap, KilledAfterTheEnd, AfterOtherImport };
enum class Command { Import, Export, Restore };
// The tables after the faulted run and the next one.
enum class Left { Before, Whole, Either };

struct FaultCase {
    const char* name;
    Start start;
    Command command;
    SyscallFault fault;
    int exitCode;        // of the faulted run; -1: any
    const char* said;    // a text the faulted run says; empty: nothing required
    const char* notSaid; // a text it must not say
    Left left;
    bool oldSetAtOnce; // the faulted run itself leaves the working tables as they were
};

const FaultCase kFaults[] = {
    // Taking the copies: the import does not start.
    {"ListingFailsWhileCopying", Start::Completed, Command::Import,
     syscallFault("getdents64", "TLTEMP>", "EIO", "PREPARANDO\", 0777"), 1, "", "espacio",
     Left::Before, true},
    {"CopyWriteFails", Start::Completed, Command::Import,
     syscallFault("pwrite64", "PREPARANDO/TABLAS/PROFT.DBF", "ENOSPC"), 1, "espacio", "",
     Left::Before, true},
    // The disk full from step 8 on: the steps write aside, nothing is replaced.
    {"DiskFullFromStep8On", Start::Completed, Command::Import,
     syscallFault("pwrite64", "ASIGT.DBF", "ENOSPC", "TABLAS/ASIGT.DBF\")", true), 1, "espacio", "",
     Left::Before, true},
    // The disk stops answering opens from step 8 on.
    {"OpensFailFromStep8On", Start::Completed, Command::Import,
     syscallFault("openat", "ASIGT.DBF", "EIO", "TABLAS/ASIGT.DBF\")", true), 1, "disco", "espacio",
     Left::Before, true},
    // The record of the swap cannot be written: nothing is replaced.
    {"ManifestWriteFails", Start::Completed, Command::Import,
     syscallFault("pwrite64", "MANIFIESTO", "ENOSPC"), 1, "espacio", "", Left::Before, true},
    {"RecordOfWhatReplacesThemWriteFails", Start::Completed, Command::Import,
     syscallFault("pwrite64", "PREPARANDO/ANTERIOR/HECHO", "ENOSPC"), 1, "espacio", "",
     Left::Before, true},
    {"SwapRecordWriteFails", Start::Completed, Command::Import,
     syscallFault("pwrite64", "PREPARANDO/CAMBIO", "ENOSPC"), 1, "espacio", "", Left::Before, true},
    {"CommitRenameFails", Start::Completed, Command::Import,
     syscallFault("rename", "VELTRA_RESPALDO/PREPARANDO\", \"", "EIO"), 1, "", "", Left::Before,
     true},
    // A table that cannot be put in place: the ones already there go back at once.
    {"RenameIntoTheWorkingFolderFails", Start::Completed, Command::Import,
     syscallFault("rename", intoPlace("PROFT").constData(), "EIO"), 1,
     "No se ha sustituido ninguna tabla", "", Left::Before, true},
    // The tables put in place cannot be read back, or their end cannot be recorded (a full
    // disk during the swap): the old ones go back at once.
    {"CheckOfTheNewTablesFails", Start::Completed, Command::Import,
     syscallFault("pread64", "TLTEMP/PROFT.DBF>", "EIO", intoPlace("PROFT").constData()), 1,
     "No se ha sustituido ninguna tabla", "", Left::Before, true},
    {"EndRecordWriteFails", Start::Completed, Command::Import,
     syscallFault("pwrite64", "SUSTITUYENDO/HECHO", "ENOSPC"), 1, "espacio", "", Left::Before,
     true},
    // Once the tables are in place and the end recorded the import has completed,
    // whatever fails after.
    {"RenamingTheCopiesAfterTheEndFails", Start::Completed, Command::Import,
     syscallFault("rename", "SUSTITUYENDO/ANTERIOR\", \"", "EIO", "SUSTITUYENDO/HECHO\")"), 0,
     "enteras", "", Left::Whole, false},
    // The next run cannot read the record of a killed import: it puts nothing back.
    {"RecoveryCannotReadTheManifest", Start::KilledInTheSwap, Command::Export,
     syscallFault("pread64", "SUSTITUYENDO/ANTERIOR/MANIFIESTO", "EIO"), 1, "",
     "como estaban antes", Left::Before, false},
    {"RecoveryCannotReadTheSwapRecord", Start::KilledInTheSwap, Command::Export,
     syscallFault("pread64", "SUSTITUYENDO/CAMBIO", "EIO"), 1, "", "como estaban antes",
     Left::Before, false},
    // Nor can it put a table back: the run after it does.
    {"RecoveryCannotPutATableBack", Start::KilledInTheSwap, Command::Export,
     syscallFault("rename", "SUSTITUYENDO/ANTERIOR/ASIGNOMT.DBF\", \"", "EIO"), 1, "",
     "como estaban antes", Left::Before, false},
    // Nor does an export that cannot open the lock file run over a killed import.
    {"ExportCannotOpenTheLock", Start::KilledInTheSwap, Command::Export,
     syscallFault("openat", "BLOQUEO", "EIO"), 1, "BLOQUEO", "", Left::Before, false},
    // A killed import that had completed is finished by the run after the one that could
    // not read its end, or could not tidy it.
    {"FinishingCannotReadTheEnd", Start::KilledAfterTheEnd, Command::Export,
     syscallFault("pread64", "SUSTITUYENDO/HECHO", "EIO"), 1, "", "", Left::Whole, false},
    {"FinishingCannotTidy", Start::KilledAfterTheEnd, Command::Export,
     syscallFault("rename", "SUSTITUYENDO/ANTERIOR\", \"", "EIO"), 1, "", "", Left::Whole, false},
    // restore cannot read its record or a table kept: it refuses, and ANTERIOR is kept.
    {"RestoreCannotReadTheManifest", Start::AfterOtherImport, Command::Restore,
     syscallFault("pread64", "ANTERIOR/MANIFIESTO", "EIO"), 1, "", "Repuestas", Left::Whole, true},
    {"RestoreCannotReadAKeptTable", Start::AfterOtherImport, Command::Restore,
     syscallFault("pread64", "ANTERIOR/PROFT.DBF", "EIO"), 1, "", "Repuestas", Left::Whole, true},
    // Nor put a table in place, or record its end: the tables of the import stand.
    {"RestoreRenameIntoTheWorkingFolderFails", Start::AfterOtherImport, Command::Restore,
     syscallFault("rename", intoPlace("PROFT").constData(), "EIO"), 1, "", "Repuestas", Left::Whole,
     true},
    {"RestoreEndRecordWriteFails", Start::AfterOtherImport, Command::Restore,
     syscallFault("pwrite64", "SUSTITUYENDO/HECHO", "ENOSPC"), 1, "espacio", "Repuestas",
     Left::Whole, true},
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << c.name;
}

class OneFault : public DiskFaults, public testing::WithParamInterface<FaultCase> {};

TEST_P(OneFault, LeavesTheFolderAsBeforeOrWhole) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    const FaultCase& c = GetParam();
    if (c.start == Start::KilledInTheSwap) {
        ASSERT_NO_FATAL_FAILURE(killImportInTheSwap());
    }
    if (c.start == Start::KilledAfterTheEnd) {
        ASSERT_NO_FATAL_FAILURE(killImportAfterTheEnd());
    }
    if (c.start == Start::AfterOtherImport) {
        ASSERT_EQ(tool(importArgs()).exitCode, 0);
    }
    const QStringList args = c.command == Command::Import   ? importArgs()
                             : c.command == Command::Export ? exportArgs()
                                                            : restoreArgs(work);
    const QMap<QString, QByteArray> start = tablesNow();
    bool found = false;
    const ToolResult r = faulted(args, c.fault, &found);
    ASSERT_TRUE(found) << "the call to fail was not met";
    if (c.exitCode >= 0) {
        EXPECT_EQ(r.exitCode, c.exitCode) << r.said().toStdString();
    }
    if (*c.said) {
        EXPECT_TRUE(r.said().contains(QString::fromUtf8(c.said))) << r.said().toStdString();
    }
    if (*c.notSaid) {
        EXPECT_FALSE(r.said().contains(QString::fromUtf8(c.notSaid))) << r.said().toStdString();
    }
    if (c.command == Command::Export && c.exitCode != 0) {
        EXPECT_FALSE(QFileInfo::exists(output)) << "a document from half-imported tables";
    }
    if (c.oldSetAtOnce) {
        EXPECT_TRUE(tablesNow() == start) << r.said().toStdString();
        EXPECT_FALSE(QFileInfo::exists(inBackup(work, QStringLiteral("SUSTITUYENDO"))));
    }

    if (c.command == Command::Restore) {
        // Refused: the tables of the other import stand, and ANTERIOR still restores.
        EXPECT_TRUE(isWholeImport());
        const ToolResult again = tool(restoreArgs(work));
        EXPECT_EQ(again.exitCode, 0) << again.said().toStdString();
        EXPECT_TRUE(tablesNow() == before);
        EXPECT_EQ(runLeftovers(work), QStringList());
        return;
    }
    if (c.left == Left::Before) {
        // Checked before expectBeforeOrWhole, which restores a whole import.
        const ToolResult next = tool(exportArgs());
        EXPECT_TRUE(tablesNow() == before)
            << r.said().toStdString() << " / " << next.said().toStdString();
    }
    if (c.left == Left::Whole) {
        const ToolResult next = tool(exportArgs());
        EXPECT_TRUE(isWholeImport())
            << r.said().toStdString() << " / " << next.said().toStdString();
    }
    expectBeforeOrWhole(r);
}

INSTANTIATE_TEST_SUITE_P(Bookkeeping, OneFault, testing::ValuesIn(kFaults),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Killed before the swap: the working folder untouched --------------------------------

struct EarlyKillCase {
    const char* name;
    SyscallFault fault;
};

void PrintTo(const EarlyKillCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledBeforeTheSwap : public DiskFaults, public testing::WithParamInterface<EarlyKillCase> {};

TEST_P(KilledBeforeTheSwap, LeavesTheWorkingFolderByteForByteAndTheNextRunTidies) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    const QMap<QString, QByteArray> tables = snapshot(work); // CURSOST2 included
    ASSERT_NO_FATAL_FAILURE(killImportAt(GetParam().fault));
    EXPECT_TRUE(snapshot(work) == tables);
    EXPECT_EQ(runLeftovers(work), QStringList{QStringLiteral("PREPARANDO")});

    const ToolResult next = tool(exportArgs());
    EXPECT_EQ(next.exitCode, 0) << next.said().toStdString();
    EXPECT_FALSE(next.said().contains(QStringLiteral("terminó"))) << next.said().toStdString();
    EXPECT_TRUE(QFileInfo::exists(output));
    EXPECT_EQ(runLeftovers(work), QStringList());
    EXPECT_TRUE(snapshot(work) == tables);
}

const EarlyKillCase kEarlyKills[] = {
    {"TakingTheCopies", syscallFault("pwrite64", "PREPARANDO/TABLAS/PROFT.DBF", "KILL")},
    {"InTheCourseStep",
     syscallFault("pwrite64", "TABLAS/CURSOST.DBF", "KILL", "TABLAS/CURSOST.DBF\")")},
    {"InTheAssignmentsStep",
     syscallFault("pwrite64", "TABLAS/ASIGT.DBF", "KILL", "TABLAS/ASIGT.DBF\")")},
    {"RecordingTheSwap", syscallFault("rename", "PREPARANDO/CAMBIO.nuevo", "KILL")},
    {"AtTheSwapItself", syscallFault("rename", "VELTRA_RESPALDO/PREPARANDO\", \"", "KILL")},
};

INSTANTIATE_TEST_SUITE_P(Import, KilledBeforeTheSwap, testing::ValuesIn(kEarlyKills),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- Killed at each rename of a swap -------------------------------------------------

// Every rename from the record of the swap on, for an import and for a restore: the next
// run undoes the swap up to its recorded end, and finishes it from there.
class KilledAtEachRename : public DiskFaults, public testing::WithParamInterface<Command> {};

TEST_P(KilledAtEachRename, IsUndoneOrFinishedByTheNextRun) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    const bool restoring = GetParam() == Command::Restore;
    if (restoring) {
        ASSERT_EQ(tool(importArgs()).exitCode, 0);
    }
    // The tables the swap replaces, and those it puts in their place.
    const auto isOld = [&] { return restoring ? isWholeImport() : tablesNow() == before; };
    const auto isNew = [&] { return restoring ? tablesNow() == before : isWholeImport(); };
    const QStringList args = restoring ? restoreArgs(work) : importArgs();
    const QMap<QString, QByteArray> state = wholeTree(work);
    int undone = 0;
    int finished = 0;
    for (int at = 1;; ++at) {
        SCOPED_TRACE(at);
        putTree(work, state);
        SyscallFault fault = syscallFault("rename", "", "KILL", "PREPARANDO/CAMBIO\")");
        fault.occurrence = at;
        bool found = false;
        const ToolResult r = faulted(args, fault, &found);
        if (!found)
            break;
        ASSERT_LT(at, 100);
        EXPECT_TRUE(r.killed);
        const bool swapping = QFileInfo::exists(inBackup(work, QStringLiteral("SUSTITUYENDO")));
        const ToolResult next = tool(exportArgs());
        const QString said = next.said();
        EXPECT_EQ(next.exitCode, 0) << said.toStdString();
        EXPECT_EQ(runLeftovers(work), QStringList()) << said.toStdString();
        expectEveryTableReads(work);
        if (said.contains(QStringLiteral("no terminó"))) {
            EXPECT_TRUE(swapping);
            EXPECT_EQ(finished, 0) << "undone after a later kill was finished";
            EXPECT_TRUE(isOld()) << said.toStdString();
            ++undone;
        } else if (said.contains(QStringLiteral("terminó, pero")) || isNew()) {
            EXPECT_TRUE(isNew()) << said.toStdString();
            ++finished;
            // The set replaced is the one restore puts back now.
            const ToolResult back = tool(restoreArgs(work));
            EXPECT_EQ(back.exitCode, 0) << back.said().toStdString();
            EXPECT_TRUE(isOld()) << back.said().toStdString();
        } else {
            // Killed before the swap began: nothing to say, nothing touched.
            EXPECT_FALSE(swapping);
            EXPECT_EQ(undone + finished, 0);
            EXPECT_TRUE(isOld()) << said.toStdString();
        }
    }
    // Three tables out and in, and the end recorded: six kills to undo at the least.
    EXPECT_GE(undone, 7);
    EXPECT_GE(finished, 2);
}

INSTANTIATE_TEST_SUITE_P(Swap, KilledAtEachRename,
                         testing::Values(Command::Import, Command::Restore), [](const auto& p) {
                             return std::string(p.param == Command::Import ? "Import" : "Restore");
                         });

// ---- Recovery checks what it puts back --------------------------------------------------

TEST_F(DiskFaults, RecoveryRefusesCopiesTakenInAnotherFolder) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    // Another school's folder (a copy of this one, with its own identity) with a killed
    // import; its record brought in here.
    const QString elsewhere = dir.filePath(QStringLiteral("OTRA"));
    QMap<QString, QByteArray> copied = wholeTree(work);
    copied.remove(QStringLiteral("VELTRA_RESPALDO/IDENTIDAD"));
    putTree(elsewhere, copied);
    const QString mine = work;
    work = elsewhere;
    ASSERT_NO_FATAL_FAILURE(killImportInTheSwap());
    work = mine;
    ASSERT_TRUE(tablesNow() == before);
    ASSERT_TRUE(QDir().rename(elsewhere + QStringLiteral("/VELTRA_RESPALDO/SUSTITUYENDO"),
                              inBackup(work, QStringLiteral("SUSTITUYENDO"))));

    const ToolResult r = tool(exportArgs());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("otra carpeta"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("restore --force"))) << r.err.toStdString();
    EXPECT_TRUE(tablesNow() == before);
}

// Tempolan changed a table after the kill: the next run refuses to undo that, naming the
// table; `restore --force` undoes the killed run all the same.
struct ChangedSinceCase {
    const char* name;
    const char* table;
    bool keptByForce; // the killed run had not reached it: the change is all there is
};

void PrintTo(const ChangedSinceCase& c, std::ostream* os) {
    *os << c.name;
}

class ChangedSinceTheKill : public DiskFaults,
                            public testing::WithParamInterface<ChangedSinceCase> {};

TEST_P(ChangedSinceTheKill, IsNotUndoneUnlessForced) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    const ChangedSinceCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(killImportInTheSwap());
    const QString name = QString::fromLatin1(c.table) + QStringLiteral(".DBF");
    const QString path = QDir(work).filePath(name);
    const QByteArray changed = readFile(path) + "x";
    writeFile(path, changed);

    ToolResult r = tool(exportArgs());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.table))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("restore --force"))) << r.err.toStdString();
    EXPECT_EQ(readFile(path), changed);
    EXPECT_FALSE(QFileInfo::exists(output));

    r = tool(restoreArgs(work) + QStringList{QStringLiteral("--force")});
    EXPECT_EQ(r.exitCode, 0) << r.said().toStdString();
    QMap<QString, QByteArray> expected = before;
    if (c.keptByForce)
        expected[name] = changed;
    EXPECT_TRUE(tablesNow() == expected);
    EXPECT_EQ(runLeftovers(work), QStringList());
    r = tool(exportArgs());
    EXPECT_EQ(r.exitCode, 0) << r.said().toStdString();
}

const ChangedSinceCase kChangedSince[] = {
    {"ReplacedByTheKilledRun", "ASIGNOMT", false},
    {"NotReachedByTheKilledRun", "PROFT", true},
};

INSTANTIATE_TEST_SUITE_P(Tempolan, ChangedSinceTheKill, testing::ValuesIn(kChangedSince),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(DiskFaults, RecoveryUndoesWhatTheKilledRunDid) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    ASSERT_NO_FATAL_FAILURE(killImportInTheSwap());
    const ToolResult r = tool(exportArgs());
    EXPECT_TRUE(r.said().contains(QStringLiteral("no terminó"))) << r.said().toStdString();
    EXPECT_TRUE(tablesNow() == before);
    EXPECT_EQ(runLeftovers(work), QStringList());
}

// ---- CURSOST2 and linked tables ---------------------------------------------------------

TEST_F(DiskFaults, DecliningTheRecoveryInAnImportThatDoesNotFinishKeepsTheCodes) {
    const QByteArray codes2 = readFile(work + QStringLiteral("/CURSOST2.DBF"));
    ASSERT_FALSE(codes2.isEmpty());
    const Outcome o = importRun(other, work, catalogPath(), [](ScriptedHost& host) {
        host.onCursos = [](CursosLogic& dialog) {
            dialog.recover(false); // CURSOST2 deleted
            dialog.forceExit();    // and left without a code typed
        };
    });
    EXPECT_NE(o.resultValue, 1);
    EXPECT_EQ(readFile(work + QStringLiteral("/CURSOST2.DBF")), codes2);
    EXPECT_TRUE(tablesNow() == before);
}

// The swap fails once the steps are done: the codes typed for it are kept as after any
// import that does not finish.
TEST_F(DiskFaults, AFailedSwapKeepsTheTypedCodes) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    writeFile(codes, "CLAVE,NIVEL,CURSO\n500,BACH,2\n600,ESO,2\n");
    bool found = false;
    const ToolResult r = faulted(
        importArgs(), syscallFault("rename", intoPlace("PROFT").constData(), "EIO"), &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(r.exitCode, 1) << r.said().toStdString();
    EXPECT_TRUE(tablesNow() == before);
    const auto saved = CursosLogic::savedCodes(work);
    EXPECT_EQ(saved.value(QStringLiteral("500")).nivel, QStringLiteral("BACH"));
    EXPECT_EQ(saved.value(QStringLiteral("500")).curso, QStringLiteral("2"));
    EXPECT_EQ(saved.value(QStringLiteral("600")).nivel, QStringLiteral("ESO"));
}

TEST_F(DiskFaults, ATableThatIsALinkIsRefusedAndStaysALink) {
    const QString aulat = work + QStringLiteral("/AULAT.DBF");
    const QString target = dir.filePath(QStringLiteral("aulas.dbf"));
    ASSERT_TRUE(QFile::rename(aulat, target));
#ifdef Q_OS_WIN
    // QFile::link makes a shortcut there, a file of its own: the link is the system's.
    const bool made = CreateSymbolicLinkW(
                          reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(aulat).utf16()),
                          reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(target).utf16()), 0) &&
                      QFileInfo(aulat).isSymLink();
    if (!made)
        GTEST_SKIP() << "no symbolic link can be made here: the account lacks the right, or "
                        "this is Wine, whose CreateSymbolicLinkW says yes and makes none";
#else
    ASSERT_TRUE(QFile::link(target, aulat));
#endif
    const QByteArray held = readFile(target);
    const ToolResult r = tool(importArgs());
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("enlace simbólico"))) << r.err.toStdString();
    EXPECT_TRUE(QFileInfo(aulat).isSymLink());
    EXPECT_EQ(readFile(target), held);
}

// ---- The catalogue in any letter case ---------------------------------------------------

TEST_F(DiskFaults, ACatalogueSpeltInLowerCaseIsFound) {
    const QString folder = dir.filePath(QStringLiteral("programa"));
    QDir().mkpath(folder);
    ASSERT_TRUE(QFile::copy(catalogPath(), folder + QStringLiteral("/veltmaterias.dbf")));
    const Outcome o = importRun(other, work, folder + QStringLiteral("/VELTMATERIAS.DBF"));
    EXPECT_TRUE(o.completed()) << o.shown() << o.errors.join(u' ').toStdString();
}

// ---- System errors in Spanish, with the advice that fits --------------------------------

TEST(SystemErrors, ReasonAndAdviceInSpanish) {
    struct Case {
        int code;
        const char* reason;
        const char* advice; // empty: none
    };
    const Case cases[] = {
        {ENOSPC, "no queda espacio en el disco", "espacio"},
        {EIO, "error de entrada/salida del disco", "unidad de red"},
        {EACCES, "permiso denegado", "permiso"},
        {EROFS, "solo lectura", "permiso"},
        {EMFILE, "demasiados archivos abiertos", "Cierre"},
        {ENAMETOOLONG, "demasiado largo", ""},
        {ENOENT, "no existe", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::error_code code(c.code, std::generic_category());
        EXPECT_TRUE(text::systemReason(code).contains(QString::fromUtf8(c.reason)))
            << text::systemReason(code).toStdString();
        const QString advice = text::systemAdvice(code);
        if (*c.advice) {
            EXPECT_TRUE(advice.contains(QString::fromUtf8(c.advice))) << advice.toStdString();
        } else {
            EXPECT_TRUE(advice.isEmpty()) << advice.toStdString();
        }
        EXPECT_TRUE(englishSystemText(text::systemReasonAndAdvice(code)).isEmpty());
    }
    // EIO is no matter of space.
    EXPECT_FALSE(text::systemAdvice(std::error_code(EIO, std::generic_category()))
                     .contains(QStringLiteral("espacio")));
}

} // namespace
