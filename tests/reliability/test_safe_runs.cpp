// An import happens whole or not at all, one run at a time per working folder, and the
// tables of the last import can be put back.

#include "ReliabilityFixture.h"
#include "SyscallFaults.h"

#include "run/Safekeeping.h"
#include "tables/TableIo.h"
#include "tables/WorkingTables.h"

#include <QElapsedTimer>
#include <QThread>
#include <optional>
#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

using namespace reliability;

using BatchResult = testing_support::ToolRun;

BatchResult batch(const QStringList& args) {
    return testing_support::runBatchTool(args, testing_support::BatchRun{});
}

QString inBackup(const QString& work, const char* name) {
    return run::backupFolder(work) + u'/' + QLatin1String(name);
}

// A folder with the tables of a completed import of the school, then the tables the
// next import starts from; every test checks them against what they were.
class SafeRun : public SchoolTest {
protected:
    QMap<QString, QByteArray> before;
    QString codes;

    void SetUp() override {
        SchoolTest::SetUp();
        importSchool();
        codes = dir.filePath(QStringLiteral("codigos.csv"));
        writeFile(codes, "CLAVE,NIVEL,CURSO\n500,ESO,1\n600,ESO,2\n");
        before = snapshotButCodes(work);
    }

    QMap<QString, QByteArray> nowButCodes() const { return snapshotButCodes(work); }

    void expectUntouched() const {
        const QMap<QString, QByteArray> now = nowButCodes();
        EXPECT_EQ(now.keys(), before.keys());
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            EXPECT_TRUE(now.value(it.key()) == it.value()) << it.key().toStdString();
    }

    QStringList importArgs(const QString& doc) const {
        return {QStringLiteral("import"),    doc,
                QStringLiteral("--workdir"), work,
                QStringLiteral("--catalog"), catalogPath(),
                QStringLiteral("--codes"),   codes,
                QStringLiteral("--frames"),  QStringLiteral("M1")};
    }

    // The school document with one change, written beside the original.
    QString documentWith(const QByteArray& from, const QByteArray& to) {
        QByteArray text = schoolDocument();
        EXPECT_TRUE(text.contains(from)) << from.toStdString();
        text.replace(from, to);
        const QString path = dir.filePath(QStringLiteral("VELTRA/otro.xml"));
        writeFile(path, text);
        return path;
    }

    // The batch tool run on this folder with one system call failing (or killed there).
    ToolResult faulted(const QStringList& args, const SyscallFault& fault) {
        const QMap<QString, QByteArray> state = wholeTree(work);
        bool found = false;
        const ToolResult r = runWithFault(
            batchTool(), args, fault, [&] { putTree(work, state); }, &found);
        EXPECT_TRUE(found) << "the call to fail was not met";
        return r;
    }
};

// ---- Failures an import meets on the way leave every table as it was ----------------

TEST_F(SafeRun, DiskFullInTheAssignmentsStepLeavesEveryTableAsItWas) {
    std::optional<tables::detail::ScopedIoHooks> diskHooks; // the disk's faults, while set
    // Step 8 writes ASIGT: its first row fails as on a full disk.
    diskHooks.emplace(
        tables::detail::IoHooks::writes([](tables::detail::NativeFile& f, qint64 offset,
                                           const char* data, qint64 size, QString* error) {
            if (f.path().endsWith(QLatin1String("ASIGT.DBF"), Qt::CaseInsensitive) && offset > 0) {
                *error = QStringLiteral("No queda espacio en el disco");
                return false;
            }
            return f.nativeWriteAt(offset, data, size, error);
        }));
    const Outcome o = importRun(document, work);
    diskHooks.reset();
    expectEndedWith(o, {QStringLiteral("espacio")});
    expectUntouched();
    expectEveryTableReads(work);
    EXPECT_EQ(runLeftovers(work), QStringList());
}

// The renames that put the new tables in place fail, and so do those that would put the
// old ones back at once.
TEST_F(SafeRun, TablesThatCannotGoBackAtOnceAreSaidAndPutBackByTheNextRun) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    const QString other = documentWith("Lengua", "Lenguas");
    const ToolResult r =
        faulted(importArgs(other), syscallFault("rename", "SUSTITUYENDO/TABLAS/", "EIO", "", true));
    EXPECT_EQ(r.exitCode, 1);
    // Both faults are told: the one that stopped the run first, then the table left out.
    const QString said = r.err;
    const qsizetype stopped = said.indexOf(QStringLiteral("No se puede cambiar el nombre"));
    const qsizetype notBack = said.indexOf(QStringLiteral("Además"));
    EXPECT_GE(stopped, 0) << said.toStdString();
    EXPECT_LT(stopped, notBack) << said.toStdString();
    EXPECT_TRUE(said.mid(notBack).contains(QStringLiteral("ASIGNOMT.DBF"))) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("La próxima transformación terminará")))
        << said.toStdString();
    ASSERT_TRUE(QFileInfo::exists(inBackup(work, "SUSTITUYENDO")));

    EXPECT_TRUE(run::finishInterrupted(work).contains(QStringLiteral("no terminó")));
    expectUntouched();
    expectEveryTableReads(work);
    EXPECT_EQ(runLeftovers(work), QStringList());
}

// Every way out of an import before its end leaves the tables as they were, and keeps the
// levels and courses typed in the course dialog in CURSOST2, on top of those saved there.
struct WayOutCase {
    const char* name;
    bool recover;                             // the answer to the recovery question
    QHash<QString, CursosLogic::Codes> typed; // what the user typed
    bool forceExit;                           // leaves through the course dialog
    bool leaveFrames;                         // leaves the time-frame dialog
    bool turnDownChanges;                     // says no to the changes shown at the end
    QMap<QString, std::pair<const char*, const char*>> saved; // CURSOST2 after
};

void PrintTo(const WayOutCase& c, std::ostream* os) {
    *os << c.name;
}

class WayOut : public SafeRun, public testing::WithParamInterface<WayOutCase> {};

TEST_P(WayOut, LeavesTheTablesAndKeepsTheTypedCodes) {
    const WayOutCase& c = GetParam();
    int reviewed = 0;
    const Outcome o = importRun(document, work, catalogPath(), [&](ReviewingHost& host) {
        host.onCursos = [&c](CursosLogic& dialog) {
            dialog.recover(c.recover);
            dialog.applyCodes(c.typed);
            if (c.forceExit)
                dialog.forceExit();
            else
                dialog.completeOk();
        };
        if (c.leaveFrames)
            host.onPlantillas = [](PlantillasLogic& dialog) { dialog.leave(); };
        host.onChanges = [&](const ImportChanges&) {
            ++reviewed;
            return !c.turnDownChanges;
        };
    });
    EXPECT_EQ(o.resultValue, 0);
    EXPECT_TRUE(o.errors.isEmpty()) << o.shown();
    EXPECT_FALSE(o.messages.contains(QStringLiteral("Proceso finalizado"))) << o.shown();
    EXPECT_TRUE(o.messages.join(u'\n').contains(QStringLiteral("siguen como estaban")))
        << o.shown();
    EXPECT_EQ(reviewed, c.turnDownChanges ? 1 : 0);
    expectUntouched();
    EXPECT_EQ(runLeftovers(work), QStringList());
    const auto saved = CursosLogic::savedCodes(work);
    EXPECT_EQ(saved.size(), c.saved.size());
    for (auto it = c.saved.cbegin(); it != c.saved.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(saved.value(it.key()).nivel, QString::fromUtf8(it.value().first));
        EXPECT_EQ(saved.value(it.key()).curso, QString::fromUtf8(it.value().second));
    }
}

const QString k500 = QStringLiteral("500");
const QString k600 = QStringLiteral("600");
const CursosLogic::Codes kBach2{QStringLiteral("BACH"), QStringLiteral("2")};
const CursosLogic::Codes kBach1{QStringLiteral("BACH"), QStringLiteral("1")};

const WayOutCase kWaysOut[] = {
    // Declining the saved codes is undone with the rest of the import; a row lacking a
    // code does not overwrite what was saved for it before.
    {"ForcedExit",
     false,
     {{k500, kBach2}, {k600, {QStringLiteral("ESO"), QString()}}},
     true,
     false,
     false,
     {{k500, {"BACH", "2"}}, {k600, {"ESO", "2"}}}},
    {"TimeFramesLeft",
     true,
     {{k500, kBach2}, {k600, kBach1}},
     false,
     true,
     false,
     {{k500, {"BACH", "2"}}, {k600, {"BACH", "1"}}}},
    {"ChangesTurnedDown",
     false,
     {{k500, kBach2}, {k600, kBach1}},
     false,
     false,
     true,
     {{k500, {"BACH", "2"}}, {k600, {"BACH", "1"}}}},
};

INSTANTIATE_TEST_SUITE_P(Import, WayOut, testing::ValuesIn(kWaysOut),
                         [](const auto& p) { return std::string(p.param.name); });

struct RefusedCase {
    const char* name;
    QByteArray from; // change to the school document; empty: the document as it is
    QByteArray to;
    const char* said;
};

class Refused : public SafeRun, public testing::WithParamInterface<RefusedCase> {};

TEST_P(Refused, BeforeAnythingIsTouched) {
    const RefusedCase& c = GetParam();
    const QString doc = c.from.isEmpty() ? document : documentWith(c.from, c.to);
    const Outcome o = importRun(doc, work);
    expectEndedWith(o, {QString::fromUtf8(c.said)});
    EXPECT_EQ(o.errors.value(0).count(QStringLiteral("No se ha importado nada")), 1);
    expectUntouched();
}

const RefusedCase kRefused[] = {
    {"OwnExport", "modulo=\"EXPORTACION\" tipo=\"E\" autor=\"VELTRA\"",
     "modulo=\"HORARIOS\" tipo=\"I\" autor=\"TEMPOLAN\"",
     "lo ha escrito la exportación hacia Veltra"},
    {"DefaultNamespace", "<SERVICIO", "<SERVICIO xmlns=\"urn:otro\"", "SERVICIO/BLOQUE_DATOS"},
    {"OtherRoot", "BLOQUE_DATOS>", "OTRO_BLOQUE>", "SERVICIO/BLOQUE_DATOS"},
    {"CatalogueIdentifier", "<dato nombre_dato=\"X_CATORIHOR\">7<",
     "<dato nombre_dato=\"X_CATORIHOR\">siete<", "'siete'"},
};

INSTANTIATE_TEST_SUITE_P(Document, Refused, testing::ValuesIn(kRefused),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(SafeRun, ABrokenOrMissingCatalogueIsRefusedFirst) {
    const QString broken = dir.filePath(QStringLiteral("ROTO.DBF"));
    writeFile(broken, QByteArray("\x04\x7a", 2));
    for (const QString& catalog : {broken, dir.filePath(QStringLiteral("NOHAY.DBF"))}) {
        const Outcome o = importRun(document, work, catalog);
        expectEndedWith(o, {QStringLiteral("catálogo de materias"), QFileInfo(catalog).fileName()});
        expectUntouched();
    }
}

TEST_F(SafeRun, AHeldTableIsRefusedFirst) {
    tables::Table held;
    held.open(work, QStringLiteral("PROFT"), tables::OpenMode::Exclusive);
    const Outcome o = importRun(document, work);
    held.close();
    expectEndedWith(o, {QStringLiteral("PROFT"), QStringLiteral("otro programa")});
    expectUntouched();
}

// ---- Tempolan at work while the import runs ------------------------------------------

// The import copies the tables at its start and replaces them at its end: a table the
// import replaces that someone changes or opens in between is not overwritten.
enum class Tempolan { Changes, Reads, Writes };

struct MeanwhileCase {
    const char* name;
    const char* table; // one the other school's import replaces
    bool inTheDialogs; // while the time-frame dialog is open; else as the changes are shown
    Tempolan does;     // what the other program does to it: a change, or holding it open
    QStringList said;
};

void PrintTo(const MeanwhileCase& c, std::ostream* os) {
    *os << c.name;
}

class Meanwhile : public SafeRun, public testing::WithParamInterface<MeanwhileCase> {};

TEST_P(Meanwhile, TheSwapIsRefusedNamingTheTableAndNothingChanges) {
    const MeanwhileCase& c = GetParam();
    const QString other = documentWith("Lengua", "Lenguas");
    const QString table = QString::fromLatin1(c.table);
    const QString file = table + QStringLiteral(".DBF");
    // The typed codes go to CURSOST2 when the import does not finish.
    QMap<QString, QByteArray> expected = snapshotButCodes(work);
    std::optional<tables::Table> held;
    const auto tempolan = [&] {
        if (c.does == Tempolan::Changes) {
            expected[file] += "cambio en Tempolan";
            writeFile(QDir(work).filePath(file), expected.value(file));
            return;
        }
        held.emplace();
        held->open(work, table,
                   c.does == Tempolan::Reads ? tables::OpenMode::Shared
                                             : tables::OpenMode::Exclusive);
    };
    const Outcome o = importRun(other, work, catalogPath(), [&](ReviewingHost& host) {
        if (c.inTheDialogs) {
            host.onPlantillas = [&](PlantillasLogic& dialog) {
                tempolan();
                dialog.chooseByCodes({QStringLiteral("M1")});
            };
        } else {
            host.onChanges = [&](const ImportChanges&) {
                tempolan();
                return true;
            };
        }
    });
    held.reset();
    expectEndedWith(o, QStringList{table} + c.said);
    EXPECT_TRUE(snapshotButCodes(work) == expected);
    EXPECT_EQ(runLeftovers(work), QStringList());
    expectEveryTableReads(work);
}

const QString kNoneReplaced = QStringLiteral("no se ha sustituido ninguna tabla");
const QString kChanged = QStringLiteral("ha(n) cambiado");
const QString kOtherProgram = QStringLiteral("otro programa");
#ifdef Q_OS_WIN
// There a table held with no sharing cannot even be read, and the system's reason is that
// the file is in use, with what to do.
const QStringList kHeldWhole{QStringLiteral("está en uso"),
                             QStringLiteral("Cierre los demás programas")};
#else
const QStringList kHeldWhole{kOtherProgram};
#endif

const MeanwhileCase kMeanwhile[] = {
    {"ChangedWhileTheDialogsAreOpen", "PROFT", true, Tempolan::Changes, {kChanged, kNoneReplaced}},
    {"ChangedAsTheChangesAreShown",
     "ASIGNOMT2",
     false,
     Tempolan::Changes,
     {kChanged, kNoneReplaced}},
    {"ReadWhileTheDialogsAreOpen",
     "ASIGNOMT",
     true,
     Tempolan::Reads,
     {kOtherProgram, kNoneReplaced}},
    {"ReadAsTheChangesAreShown", "PROFT", false, Tempolan::Reads, {kOtherProgram, kNoneReplaced}},
    // Held so that it cannot even be read: the check of what changed says so.
    {"WrittenWhileTheDialogsAreOpen", "ASIGNOMT", true, Tempolan::Writes, kHeldWhole},
    {"WrittenAsTheChangesAreShown", "PROFT", false, Tempolan::Writes, kHeldWhole},
};

INSTANTIATE_TEST_SUITE_P(Tempolan, Meanwhile, testing::ValuesIn(kMeanwhile),
                         [](const auto& p) { return std::string(p.param.name); });

// ---- One run at a time ------------------------------------------------------------

TEST_F(SafeRun, ARunMeetingAnotherIsRefusedAtOnceTouchingNothing) {
    // Another run holds the folder: this process for the window's runs, another process
    // for the batch front end.
    std::optional<run::FolderLock> other;
    other.emplace(work, run::FolderLock::Need::Required);
    const Outcome imported = importRun(document, work);
    expectEndedWith(imported,
                    {QStringLiteral("Otra transformación"), QDir::toNativeSeparators(work)});
    const Outcome exported = exportRun(document, work);
    expectEndedWith(exported, {QStringLiteral("Otra transformación")});
    EXPECT_FALSE(QFileInfo::exists(output));
    const BatchResult b = batch(importArgs(document));
    EXPECT_EQ(b.code, 1) << b.err.toStdString();
    EXPECT_TRUE(b.err.contains(QStringLiteral("Otra transformación"))) << b.err.toStdString();
    expectUntouched();

    other.reset(); // the lock goes with its holder
    EXPECT_TRUE(importRun(document, work).completed());
}

TEST_F(SafeRun, TwoImportsStartedTogetherLeaveTheTablesOfOne) {
    const QString other = documentWith("Lengua", "Lenguas");
    QProcess a, b;
    a.start(batchTool(), importArgs(document));
    b.start(batchTool(), importArgs(other));
    ASSERT_TRUE(a.waitForFinished(120000));
    ASSERT_TRUE(b.waitForFinished(120000));
    const QString errA = QString::fromUtf8(a.readAllStandardError());
    const QString errB = QString::fromUtf8(b.readAllStandardError());
    ASSERT_TRUE(a.exitCode() == 0 || b.exitCode() == 0) << errA.toStdString() << errB.toStdString();
    for (const auto& [code, err] : {std::pair{a.exitCode(), errA}, std::pair{b.exitCode(), errB}}) {
        if (code != 0) {
            EXPECT_TRUE(err.contains(QStringLiteral("Otra transformación"))) << err.toStdString();
        }
    }
    // The tables are those of one whole import, of one document or the other.
    const QMap<QString, QByteArray> mixed = nowButCodes();
    const auto sameAsImportOf = [&](const QString& doc) {
        const BatchResult again = batch(importArgs(doc));
        EXPECT_EQ(again.code, 0) << again.err.toStdString();
        const QMap<QString, QByteArray> single = nowButCodes();
        for (auto it = single.cbegin(); it != single.cend(); ++it) {
            // The header's date of last update aside.
            if (mixed.value(it.key()).mid(4) != it.value().mid(4))
                return false;
        }
        return single.keys() == mixed.keys();
    };
    EXPECT_TRUE(sameAsImportOf(document) || sameAsImportOf(other));
}

// ---- A run killed in the middle ----------------------------------------------------

TEST_F(SafeRun, AnImportKilledAnywhereIsUndoneByTheNextRun) {
    const QString doc = documentWith("Lengua", "Lenguas");
    const QStringList restore{QStringLiteral("restore"), QStringLiteral("--workdir"), work};
    // The tables a whole import of the document leaves, for a kill that comes too late.
    ASSERT_EQ(batch(importArgs(doc)).code, 0);
    const QMap<QString, QByteArray> imported = nowButCodes();
    ASSERT_EQ(batch(restore).code, 0);
    const auto isWholeImport = [&] {
        const QMap<QString, QByteArray> now = nowButCodes();
        if (now.keys() != imported.keys())
            return false;
        for (auto it = imported.cbegin(); it != imported.cend(); ++it) {
            // The header's date of last update aside.
            if (now.value(it.key()).mid(4) != it.value().mid(4))
                return false;
        }
        return true;
    };
    for (int delayMs : {0, 1, 3, 5, 10, 20, 60}) {
        SCOPED_TRACE(delayMs);
        QProcess p;
        p.start(batchTool(), importArgs(doc));
        ASSERT_TRUE(p.waitForStarted());
        // Wait until the copies are being taken, then let it go on a little.
        const QString marker = inBackup(work, "PREPARANDO");
        QElapsedTimer t;
        t.start();
        while (!QFileInfo::exists(marker) && p.state() == QProcess::Running && t.elapsed() < 60000)
            QThread::usleep(200);
        QThread::msleep(delayMs);
        p.kill(); // SIGKILL, or TerminateProcess on Windows: no chance to tidy up
        p.waitForFinished(60000);
        const bool finished = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;

        if (finished) {
            // It completed before the kill: put the school back for the next round.
            ASSERT_EQ(batch(restore).code, 0);
            continue;
        }
        // Killed before the swap, the working folder has not been touched at all.
        const bool swapping = QFileInfo::exists(inBackup(work, "SUSTITUYENDO"));
        if (!swapping) {
            EXPECT_TRUE(nowButCodes() == before || isWholeImport());
        }
        // The next run, an export here, finishes the job before anything else.
        const BatchResult next =
            batch({QStringLiteral("export"), document, QStringLiteral("--workdir"), work});
        const QString said = next.out + next.err;
        EXPECT_EQ(runLeftovers(work), QStringList()) << said.toStdString();
        expectEveryTableReads(work);
        if (said.contains(QStringLiteral("terminó, pero"))) {
            // Killed after it had put the tables in place, before tidying: the import stands.
            EXPECT_TRUE(isWholeImport());
            ASSERT_EQ(batch(restore).code, 0);
            continue;
        }
        if (said.contains(QStringLiteral("no terminó"))) {
            EXPECT_TRUE(swapping) << said.toStdString();
            expectUntouched();
            continue;
        }
        // Killed while it built the tables aside (nothing to say, nothing touched), or
        // after its last word to the disk: the import stands whole.
        EXPECT_FALSE(swapping) << said.toStdString();
        if (isWholeImport()) {
            ASSERT_EQ(batch(restore).code, 0);
            continue;
        }
        expectUntouched();
    }
}

// A kill while a dialog is open leaves what is on the disk then: the working folder as it
// was (the steps build their tables aside), and a scratch folder the next run removes
// without a word.
struct OpenDialogCase {
    const char* name;
    int moment; // 0 the course dialog, 1 the time-frame dialog, 2 the changes shown
};

void PrintTo(const OpenDialogCase& c, std::ostream* os) {
    *os << c.name;
}

class KilledWhileOpen : public SafeRun, public testing::WithParamInterface<OpenDialogCase> {};

TEST_P(KilledWhileOpen, LeavesTheWorkingFolderByteForByte) {
    const int moment = GetParam().moment;
    const QString other = documentWith("Lengua", "Lenguas");
    const QMap<QString, QByteArray> tables = snapshot(work); // CURSOST2 included
    QMap<QString, QByteArray> atKill;
    const auto killHere = [&] {
        EXPECT_TRUE(snapshot(work) == tables) << "the working folder changed with a dialog open";
        atKill = wholeTree(work);
    };
    const Outcome o = importRun(other, work, catalogPath(), [&](ReviewingHost& host) {
        host.onCursos = [&](CursosLogic& dialog) {
            dialog.recover(false); // CURSOST2 deleted, in the scratch folder only
            dialog.applyCodes({{k500, kBach2}, {k600, kBach1}});
            if (moment == 0)
                killHere();
            dialog.completeOk();
        };
        host.onPlantillas = [&, answer = host.onPlantillas](PlantillasLogic& dialog) {
            if (moment == 1)
                killHere();
            answer(dialog);
        };
        host.onChanges = [&](const ImportChanges&) {
            if (moment == 2)
                killHere();
            return true;
        };
    });
    ASSERT_TRUE(o.completed()) << o.shown();
    ASSERT_FALSE(atKill.isEmpty());

    // What the kill would have left.
    putTree(work, atKill);
    ASSERT_EQ(runLeftovers(work), QStringList{QStringLiteral("PREPARANDO")});
    const Outcome next = exportRun(document, work);
    EXPECT_EQ(next.resultValue, 1) << next.shown();
    EXPECT_FALSE(next.messages.join(u' ').contains(QStringLiteral("terminó"))) << next.shown();
    EXPECT_EQ(runLeftovers(work), QStringList());
    EXPECT_TRUE(snapshot(work) == tables);
}

const OpenDialogCase kOpenDialogs[] = {{"CourseDialog", 0}, {"TimeFrameDialog", 1}, {"Changes", 2}};

INSTANTIATE_TEST_SUITE_P(Import, KilledWhileOpen, testing::ValuesIn(kOpenDialogs),
                         [](const auto& p) { return std::string(p.param.name); });

// A run killed while it put its tables in place is undone by the next import before its
// first step; check foretells that on its copy and leaves the half-replaced folder for that
// import.
TEST_F(SafeRun, CheckForetellsTheUndoingOfAKilledRunAndLeavesItToTheImport) {
    if (!haveStrace())
        GTEST_SKIP() << "strace is not installed";
    const QString other = documentWith("Lengua", "Lenguas");
    const ToolResult killed = faulted(
        importArgs(other), syscallFault("rename", "SUSTITUYENDO/TABLAS/ASIGNOMT2.DBF", "KILL"));
    ASSERT_TRUE(killed.killed);
    ASSERT_TRUE(QFileInfo::exists(inBackup(work, "SUSTITUYENDO")));
    ASSERT_FALSE(nowButCodes() == before);
    const QMap<QString, QByteArray> left = snapshot(work, {true, true, true});

    QStringList checkArgs = importArgs(document);
    checkArgs[0] = QStringLiteral("check");
    const BatchResult c = batch(checkArgs);
    EXPECT_EQ(c.code, 0) << c;
    EXPECT_TRUE(c.out.contains(QStringLiteral("no terminó"))) << c;
    EXPECT_TRUE(c.out.contains(QStringLiteral("5. CrearProfesores: PROFT "))) << c;
    EXPECT_TRUE(c.out.contains(QStringLiteral("Cambios en las tablas de trabajo:"))) << c;
    EXPECT_TRUE(c.out.contains(work)) << "the scratch copy's name shown: " << c;
    // Not a byte of the working folder, bookkeeping included, is changed by check but the
    // lock file's.
    EXPECT_TRUE(snapshot(work, {true, true, true}) == left);

    const BatchResult i = batch(importArgs(document));
    EXPECT_EQ(i.code, 0) << i;
    EXPECT_TRUE((i.out + i.err).contains(QStringLiteral("no terminó"))) << i;
    expectUntouched();
    EXPECT_EQ(runLeftovers(work), QStringList());
}

// ---- restore ---------------------------------------------------------------------

TEST_F(SafeRun, RestorePutsBackTheTablesBeforeTheLastImportAndCanBeUndone) {
    const QString other = documentWith("Lengua", "Lenguas");
    ASSERT_EQ(batch(importArgs(other)).code, 0);
    const QMap<QString, QByteArray> afterImport = nowButCodes();
    const QStringList restore{QStringLiteral("restore"), QStringLiteral("--workdir"), work};
    // What restore would put back: the tables that import replaced, and who replaced them.
    std::optional<run::RestorableSet> set = run::restorableSet(work);
    ASSERT_TRUE(set.has_value());
    EXPECT_TRUE(set->originKnown);
    EXPECT_EQ(set->origin.by, run::SetOrigin::By::Import);
    EXPECT_EQ(set->origin.document, QStringLiteral("otro.xml"));
    EXPECT_LE(set->origin.when.secsTo(QDateTime::currentDateTime()), 600);
    EXPECT_TRUE(set->tables.contains(QStringLiteral("PROFT")))
        << set->tables.join(u' ').toStdString();
    EXPECT_FALSE(set->tables.contains(QStringLiteral("AULAT")))
        << "a table the import left as it was is not in the set";

    BatchResult r = batch(restore);
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("PROFT"))) << r;
    expectUntouched();
    set = run::restorableSet(work);
    ASSERT_TRUE(set.has_value());
    EXPECT_EQ(set->origin.by, run::SetOrigin::By::Restore);

    r = batch(restore); // the restore undone
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(nowButCodes() == afterImport);

    // Worked on in Tempolan since: refused, naming the table, unless forced.
    const QString proft = work + QStringLiteral("/PROFT.DBF");
    writeFile(proft, readFile(proft) + "x");
    r = batch(restore);
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("PROFT"))) << r;
    EXPECT_FALSE(r.err.contains(QStringLiteral("AULAT"))) << r;
    EXPECT_EQ(batch(restore + QStringList{QStringLiteral("--force")}).code, 0);
    expectUntouched();
    EXPECT_EQ(runLeftovers(work), QStringList());
}

TEST(Restore, NothingToRestoreSaysSo) {
    QTemporaryDir dir;
    const BatchResult r =
        batch({QStringLiteral("restore"), QStringLiteral("--workdir"), dir.path()});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("No hay nada que reponer"))) << r.err.toStdString();
}

// ---- Files that are no tables, and an empty PERIODOS -------------------------------------

// A FIFO would hang whoever opens it to read; Windows has none, a folder stands in there.
TEST_F(SafeRun, ASpecialFileNamedLikeATableIsRefusedWithoutOpeningIt) {
    const QString periodos = work + QStringLiteral("/PERIODOS.DBF");
    QFile::remove(periodos);
#ifdef Q_OS_WIN
    ASSERT_TRUE(QDir().mkdir(periodos));
#else
    ASSERT_EQ(::mkfifo(QFile::encodeName(periodos).constData(), 0600), 0);
#endif
    before = nowButCodes();
    const BatchResult r = batch(importArgs(document)); // a hang would end at the time-out
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("PERIODOS.DBF"))) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("no es un archivo normal"))) << r.err.toStdString();
}

TEST_F(SafeRun, ExportFromAnEmptyPeriodosWritesNothing) {
    tables::DeleteTable(work, tables::PERIODOS::kName);
    tables::CreateTable(work, tables::PERIODOS::kName, tables::PERIODOS::fields());
    const Outcome o = exportRun(document, work);
    EXPECT_TRUE(o.messages.contains(
        QStringLiteral("ATENCIÓN - PERIODOS.DBF está vacío - Importe de nuevo XML de VELTRA.")))
        << o.shown();
    EXPECT_EQ(o.resultValue, 0);
    EXPECT_FALSE(QFileInfo::exists(output));
}

} // namespace
