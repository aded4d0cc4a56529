/*
 * Tests the import run from start to end on a scratch working folder, driven by a scripted host
 * that picks the document, answers questions and fills in the two dialogs. ImportFrame writes a
 * copy of the school document and an old PERIODOS table into the folder. Each test queues chooser
 * results on the host and then calls run(). FrameHost records the hourglass depth whenever a
 * message appears, the window closes or a step begins, so tests can check that the cursor is back
 * before the user is told anything. Parameterised tables cover missing and malformed documents and
 * an exception thrown inside a step; single tests cover completion, forced exit and a real failure
 * caused by an unusable folder.
 */
#include "TestSupport.h"
#include "import/CursosLogic.h"
#include "import/ImportRun.h"
#include "import/PlantillasLogic.h"
#include "text/RunError.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// Uses each case's `name` field as the test's name, so every Case type needs a `name` that gtest
// accepts (letters, digits and underscores).
template <class Case> std::string caseName(const testing::TestParamInfo<Case>& p) {
    return p.param.name;
}

using testing_support::readFile;
using testing_support::snapshot;
// Everything in the working folder, the tool's bookkeeping and empty folders included.
constexpr testing_support::SnapshotScope kEverything{true, true, false};
// The same but the bookkeeping, where a run that reaches the folder takes its lock.
constexpr testing_support::SnapshotScope kAllButBookkeeping{false, true, false};
using testing_support::writeFile;

// VT_SOURCE_DIR is pasted onto the literal at compile time, so the fixture is read from the source
// tree and not from the build folder.
QString schoolDocument() {
    return QStringLiteral(VT_SOURCE_DIR "/fuzz/corpus/import/school.xml");
}

// The scripted user, also noting whether the hourglass was up at each thing it saw; at
// `failAt` (a step's index) the run meets an error there.
class FrameHost : public ScriptedHost {
public:
    // showMessage and reportError both append here, in call order, so the list lines up with
    // host.messages.
    QList<int> busyAtMessage;
    QList<int> busyAtClose;
    QList<int> busyAtStep;
    // Called after the base class has recorded the step, so a throw from here still counts that
    // step in host.steps.
    std::function<void(int)> atStep;
    void showMessage(const QString& text) override {
        busyAtMessage << busyDepth;
        ScriptedHost::showMessage(text);
    }
    void reportError(const QString& text) override {
        busyAtMessage << busyDepth;
        ScriptedHost::reportError(text);
    }
    void closeMainWindow() override {
        busyAtClose << busyDepth;
        ScriptedHost::closeMainWindow();
    }
    void stepStarted(int index, int count, const QString& label) override {
        busyAtStep << busyDepth;
        ScriptedHost::stepStarted(index, count, label);
        if (atStep)
            atStep(index);
    }
};

// The real run on a scratch working folder with the small school: the user gives both
// offerings their level and course and picks the morning frame.
class ImportFrame : public testing::Test {
protected:
    QTemporaryDir dir;
    FrameHost host;
    run::RunState state;
    // The working folder sits inside the temporary dir, so every table a run writes is deleted
    // with the test; the subjects table is read from the programs folder.
    RunFolders folders{dir.filePath(QStringLiteral("tltemp")),
                       QStringLiteral(VT_PROGRAMS_DIR "/VELTMATERIAS.DBF")};
    QString document = dir.filePath(QStringLiteral("veltra.xml"));

    void SetUp() override {
        writeFile(document, readFile(schoolDocument()));
        // An old table with known content, so a completed run can be recognised because PERIODOS
        // no longer holds this text.
        writeFile(folders.workDir + QStringLiteral("/PERIODOS.DBF"), "tabla anterior");
        host.answers = {true, true, true};
        // Recovers the previous entries, gives offering 500 ESO 1 and offering 600 ESO 2, then
        // accepts; the M1 frame below is the morning frame.
        host.onCursos = [](CursosLogic& dialog) {
            dialog.recover(true);
            dialog.applyCodes(
                {{QStringLiteral("500"), {QStringLiteral("ESO"), QStringLiteral("1")}},
                 {QStringLiteral("600"), {QStringLiteral("ESO"), QStringLiteral("2")}}});
            dialog.completeOk();
        };
        host.onPlantillas = [](PlantillasLogic& dialog) {
            dialog.chooseByCodes({QStringLiteral("M1")});
        };
    }

    // `state` is a member and outlives each call, so a second run() in the same test starts from
    // the document the first run kept.
    void run() { runImport(host, host, state, folders); }
    qsizetype stepsRun() const { return host.steps.size(); }
    // The working tables but CURSOST2: what the user typed outlives a run that does not
    // finish.
    QMap<QString, QByteArray> tables() const {
        QMap<QString, QByteArray> files = snapshot(folders.workDir);
        files.remove(QStringLiteral("CURSOST2.DBF"));
        return files;
    }
};

// The number of steps a finished run reports through stepStarted; an interrupted run reports
// fewer.
constexpr qsizetype kAllSteps = 10;

struct MissingCase {
    const char* name;
    bool embedded;
    int pathKind; // 0: chooser cancelled on the first run, 1: no such file, 2: a folder
};

class MissingDocument : public ImportFrame, public testing::WithParamInterface<MissingCase> {};

TEST_P(MissingDocument, SaysSoAndClosesOnlyWhenEmbedded) {
    const MissingCase& c = GetParam();
    state.embedded = c.embedded;
    // The chooser's answer for each kind: a missing path, the working folder itself, or nullopt
    // for a cancel with no earlier document in `state`.
    if (c.pathKind == 1)
        host.documents.push_back(dir.filePath(QStringLiteral("no-existe.xml")));
    else if (c.pathKind == 2)
        host.documents.push_back(folders.workDir);
    else
        host.documents.push_back(std::nullopt);

    const auto before = snapshot(folders.workDir, kEverything);
    run();
    EXPECT_EQ(host.messages, QStringList{"No existe archivo"});
    EXPECT_EQ(stepsRun(), 0);
    EXPECT_EQ(snapshot(folders.workDir, kEverything), before);
    // With no document, an embedded run ends with -1 and closes the window; a standalone run keeps
    // it open and ends with 0.
    EXPECT_EQ(state.resultValue, c.embedded ? -1 : 0);
    EXPECT_EQ(host.closed, c.embedded ? 1 : 0);
    EXPECT_EQ(host.buttonsDisabled, 0);
    EXPECT_EQ(host.busyDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, MissingDocument,
                         testing::Values(MissingCase{"CancelledStandalone", false, 0},
                                         MissingCase{"CancelledEmbedded", true, 0},
                                         MissingCase{"NoSuchFileStandalone", false, 1},
                                         MissingCase{"NoSuchFileEmbedded", true, 1},
                                         MissingCase{"FolderEmbedded", true, 2}),
                         caseName<MissingCase>);

// A cancelled chooser falls back to the document already held in `state`, so all ten steps still
// run.
TEST_F(ImportFrame, CancelledChooserKeepsTheLastDocument) {
    state.filenameXML = document;
    host.documents.push_back(std::nullopt);
    run();
    EXPECT_EQ(state.filenameXML, document);
    EXPECT_EQ(stepsRun(), kAllSteps);
}

struct MalformedCase {
    const char* name;
    QByteArray bytes;
};

class MalformedDocument : public ImportFrame, public testing::WithParamInterface<MalformedCase> {};

// A file that is not a well-formed document is refused before any table is touched.
TEST_P(MalformedDocument, RefusedBeforeAnyStep) {
    const QString path = dir.filePath(QStringLiteral("roto.xml"));
    writeFile(path, GetParam().bytes);
    // The parser's own explanation, required to be non-empty so the `contains` check below cannot
    // pass on an empty string.
    const QString parserSays = exchange::Document::load(path).errorString();
    ASSERT_FALSE(parserSays.isEmpty());
    const auto before = snapshot(folders.workDir, kAllButBookkeeping);

    // The same file in both modes: neither mode closes the window or changes resultValue for a
    // refused document.
    for (bool embedded : {false, true}) {
        state.embedded = embedded;
        host.documents.push_back(path);
        run();
    }
    EXPECT_EQ(stepsRun(), 0);
    ASSERT_EQ(host.errors.size(), 2);
    // The two errors are the only messages shown; no completion or interruption text goes with
    // them.
    EXPECT_EQ(host.messages, host.errors);
    EXPECT_TRUE(host.errors[0].contains(QDir::toNativeSeparators(path)))
        << host.errors[0].toStdString();
    EXPECT_TRUE(host.errors[0].contains(parserSays)) << host.errors[0].toStdString();
    // The error also points to a line in the file.
    EXPECT_TRUE(host.errors[0].contains(QStringLiteral("línea"))) << host.errors[0].toStdString();
    EXPECT_EQ(state.resultValue, 0);
    EXPECT_EQ(host.closed, 0);
    EXPECT_EQ(host.buttonsDisabled, 0);
    EXPECT_EQ(host.busyDepth, 0);
    EXPECT_EQ(snapshot(folders.workDir, kAllButBookkeeping), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MalformedDocument,
    testing::Values(
        MalformedCase{"Truncated", "<SERVICIO>\n<BLOQUE_DATOS>\n<grupo_datos seq=\"A\">\n"},
        MalformedCase{"NotXml", "C_ANNO;2024\n"}, MalformedCase{"Empty", ""},
        MalformedCase{"WithDoctype",
                      "<?xml version=\"1.0\"?>\n<!DOCTYPE SERVICIO [<!ENTITY e \"x\">]>\n"
                      "<SERVICIO><BLOQUE_DATOS/></SERVICIO>\n"}),
    caseName<MalformedCase>);

TEST_F(ImportFrame, CompletionInEmbeddedMode) {
    state.embedded = true;
    host.documents.push_back(document);
    run();
    EXPECT_EQ(stepsRun(), kAllSteps);
    // Depth 1 at every step: the hourglass is up once for the whole run, not stacked for each
    // step.
    EXPECT_EQ(host.busyAtStep, QList<int>(kAllSteps, 1)) << "the hourglass shows during the steps";
    EXPECT_EQ(state.filenameXML, document);
    EXPECT_EQ(state.resultValue, 1);
    EXPECT_EQ(host.messages, QStringList{"Proceso finalizado"});
    // Depth 0 at the final message: the hourglass comes down before the user is told the run
    // finished.
    EXPECT_EQ(host.busyAtMessage, QList<int>{0}) << "the cursor is back before the message";
    EXPECT_EQ(host.buttonsDisabled, 1);
    EXPECT_EQ(host.closed, 1);
    EXPECT_NE(readFile(folders.workDir + QStringLiteral("/PERIODOS.DBF")), "tabla anterior")
        << "the new tables are in place";
}

TEST_F(ImportFrame, CompletionStandaloneKeepsTheWindow) {
    host.documents.push_back(document);
    run();
    EXPECT_EQ(state.resultValue, 1);
    EXPECT_EQ(host.messages, QStringList{"Proceso finalizado"});
    EXPECT_EQ(host.buttonsDisabled, 1);
    EXPECT_EQ(host.closed, 0);
}

// The user chose to leave: one short message says that nothing changed, then the window
// closes; every table is as it was.
TEST_F(ImportFrame, ForcedExitSaysNothingChangedAndCloses) {
    state.embedded = true;
    host.documents.push_back(document);
    // Forcing the exit in the course dialog stops the run after two steps, before any table is
    // replaced.
    host.onCursos = [](CursosLogic& dialog) {
        dialog.recover(true);
        dialog.forceExit();
    };
    const auto before = tables();
    run();
    EXPECT_EQ(stepsRun(), 2);
    // CURSOST2 is left out of the comparison because what the user typed there survives an
    // interrupted run.
    EXPECT_EQ(tables(), before);
    ASSERT_EQ(host.messages.size(), 1);
    EXPECT_TRUE(host.messages[0].startsWith("Importación interrumpida: no se ha importado nada."));
    EXPECT_EQ(state.resultValue, 0);
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(host.busyAtClose, QList<int>{0}) << "the cursor is back before closing";
    EXPECT_EQ(host.buttonsDisabled, 0);
}

struct StepErrorCase {
    const char* name;
    std::function<void()> fail;
    QString shown;
};

class StepError : public ImportFrame, public testing::WithParamInterface<StepErrorCase> {};

// An error ends the run where it happens, with the working tables as they were; the window
// stays and the run can start again.
TEST_P(StepError, EndsTheRunAndCanBeRepeated) {
    state.embedded = true;
    host.documents.push_back(document);
    // Throws while step 5 starts, so steps 0 to 5 are recorded (six) and none after that.
    host.atStep = [](int index) {
        if (index == 5)
            GetParam().fail();
    };
    const auto before = tables();
    run();
    EXPECT_EQ(stepsRun(), 6);
    EXPECT_EQ(host.errors, QStringList{GetParam().shown});
    EXPECT_EQ(host.messages, host.errors);
    EXPECT_EQ(host.busyAtMessage, QList<int>{0});
    EXPECT_EQ(state.resultValue, 0);
    EXPECT_EQ(host.closed, 0);
    EXPECT_EQ(host.buttonsDisabled, 0);
    EXPECT_EQ(tables(), before);

    // Reset the step record and hook, then queue a cancel so the chooser falls back to the
    // document kept in `state`.
    host.steps.clear();
    host.atStep = {};
    host.documents.push_back(std::nullopt); // the same document again
    run();
    EXPECT_EQ(stepsRun(), kAllSteps);
    EXPECT_EQ(state.resultValue, 1);
}

// A RunError and any other std::exception both show their own text unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, StepError,
    testing::Values(
        StepErrorCase{"RunError",
                      [] { throw RunError(QStringLiteral("No se puede abrir la tabla AULAT")); },
                      "No se puede abrir la tabla AULAT"},
        StepErrorCase{"OtherException", [] { throw std::runtime_error("disco lleno"); },
                      "disco lleno"}),
    caseName<StepErrorCase>);

// The real steps, with a working folder that cannot exist: the run stops at the first
// table with one error and nothing else.
TEST_F(ImportFrame, RealStepsStopAtTheFirstFailure) {
    // A plain file where the folder should be, so nothing can be created under bloqueo/tltemp and
    // the first table write fails.
    writeFile(dir.filePath(QStringLiteral("bloqueo")), "un archivo, no una carpeta");
    folders.workDir = dir.filePath(QStringLiteral("bloqueo/tltemp"));
    state.embedded = true;
    host.documents.push_back(document);
    run();
    EXPECT_EQ(host.errors.size(), 1);
    EXPECT_FALSE(host.messages.contains(QStringLiteral("Proceso finalizado")));
    EXPECT_EQ(state.resultValue, 0);
    EXPECT_EQ(host.closed, 0);
    EXPECT_EQ(host.buttonsDisabled, 0);
    EXPECT_EQ(host.busyDepth, 0);
}

} // namespace
