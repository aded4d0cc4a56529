// The courses step and the widget-free logic of its dialog, driven through a scripted
// host: every showing of the dialog runs one scripted function over a fresh logic.

#include "CursosFixture.h"
#include "TestSupport.h"
#include "exchange/ExchangeDocument.h"
#include "import/CursosLogic.h"
#include "import/ImportSteps.h"
#include "tables/Table.h"
#include "tables/TableIo.h"
#include "text/RunError.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace cursos_fixture;

namespace {

// Expected as the only host message after an OK that finds a gap; every test that sees a gap
// compares host.messages against it.
const QString kFalta = QStringLiteral("¡Atención! Falta algún Dato");
// The recovery question's caption lands in host.messages, while the question text below lands in
// host.questions.
const QString kCaption =
    QStringLiteral("Recuperación de Niveles y Cursos importados anteriormente");
// Compared exactly with what the dialog asks, so the "\n\r" pair must stay in this order.
const QString kQuestion =
    QStringLiteral("Existen Niveles y Cursos ya definidos de una Importación anterior.\n\r"
                   "¿Quiere recuperar las codificaciones introducidas anteriormente?");

// Each runStep builds a fresh document and context but keeps the same host, temp folder and
// `repeated` flag, so later runs in one test see what earlier runs left.
class CursosTest : public ::testing::Test {
protected:
    // A failed ASSERT here stops the test before any table is written to a bad path.
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }

    QString dir() const { return tmp.path(); }

    // Runs the step on a document with these records; showing k runs showings[k].
    bool runStep(const QList<QStringList>& records,
                 std::vector<std::function<void(CursosLogic&)>> showings) {
        // Replaces the document of any earlier run; the records become the step's input.
        doc = exchange::Document::fromBytes(cursosDocument(records), QStringLiteral("cursos.xml"));
        // The host's count already includes the current showing, so the first showing runs
        // showings[0]. A failed ASSERT only returns from this lambda, so extra showings are
        // reported and then left undriven.
        host.onCursos = [this, showings = std::move(showings)](CursosLogic& logic) {
            const int k = host.cursosShown - 1;
            ASSERT_LT(k, int(showings.size())) << "dialog shown more often than scripted";
            showings[k](logic);
        };
        // Tables are written to dir(); the last field is an empty string.
        ImportContext ctx{doc, host, host, dir(), QString()};
        // Seeds the context with the flag from an earlier run, so a step can start as if a dialog
        // of this run had already been repeated.
        ctx.dialogRepeated = repeated;
        // Lets scripted showings read the live context, such as dialogRepeated during a second
        // showing; cleared once the step returns.
        running = &ctx;
        const bool forced = CrearCursos(ctx);
        running = nullptr;
        // Copies the flag back so the test can assert on it after the step.
        repeated = ctx.dialogRepeated;
        // True only when the user left through the forced exit.
        return forced;
    }

    QTemporaryDir tmp;
    exchange::Document doc;
    ScriptedHost host;
    bool repeated = false;            // a dialog of the run had to be shown again
    ImportContext* running = nullptr; // the step's context while it runs
};

// Three offerings with distinct keys, used where the records themselves are not under test.
const QList<QStringList> kThree = {
    {"K1", "1º ESO"},
    {"K2", "2º ESO"},
    {"K3", "1º Bachillerato"},
};

TEST_F(CursosTest, StepWritesOneRowPerOfferingAndTheCloseBoxLetsTheImportGoOn) {
    // Keys and names are trimmed, the 12-letter key is cut to CLAVE's width of 10, the one-item
    // record is skipped, and the repeated K1 stays a row of its own: 3 rows.
    const bool forced = runStep(
        {
            {"  K1  ", "  1º ESO  "},
            {"ABCDEFGHIJKL", "Un nombre largo"},
            {"solo"}, // one item: skipped
            {"K1", "Repetida"},
        },
        {[](CursosLogic& logic) {
            logic.show();
            ASSERT_EQ(logic.rowCount(), 3);
            EXPECT_EQ(logic.row(0).clave, "K1");
            EXPECT_EQ(logic.row(0).estud, "1º ESO");
            EXPECT_EQ(logic.row(1).clave, "ABCDEFGHIJ");
            EXPECT_EQ(logic.row(2).clave, "K1");
            // Neither button shows on the first showing of a run with no repeated dialog.
            EXPECT_FALSE(logic.showForzar());
            EXPECT_FALSE(logic.showIncidencias());
            // The user types one level and closes the window through its frame.
            logic.enterGrid();
            logic.setNivel(0, "ESO");
        }});

    // Leaving without OK is not a forced exit. It saves no CURSOST2 either, since only a complete
    // OK creates that table.
    EXPECT_FALSE(forced);
    EXPECT_EQ(host.cursosShown, 1);
    EXPECT_FALSE(repeated);
    EXPECT_TRUE(host.questions.isEmpty()); // no CURSOST2: nothing to recover
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_FALSE(QFile::exists(cursos2Path(dir())));
    // Each entry is key, level and course. Only the first row got a level.
    const QList<Codes> expected = {{"K1", "ESO", ""}, {"ABCDEFGHIJ", "", ""}, {"K1", "", ""}};
    EXPECT_EQ(readCodes(dir(), "CURSOST"), expected);
    EXPECT_TRUE(releasedTable(dir(), "CURSOST"));

    // Field widths bound what is stored: CLAVE:10 gives the cut key above; NIVEL:5 and CURSO:3 cut
    // applied codes in the batch test.
    tables::Table t;
    t.open(dir(), "CURSOST");
    QStringList names;
    for (const tables::FieldDef& f : t.fields())
        names << QStringLiteral("%1:%2").arg(f.name).arg(f.width);
    EXPECT_EQ(names.join(' '), "ABREV:3 TURNO:1 NIVEL:5 CURSO:3 CLAVE:10 ESTUD:80");
}

TEST_F(CursosTest, StepWithoutCoursesShowsAnEmptyGridWhoseOkCompletesAtOnce) {
    // With no rows there is no gap, so OK saves at once and creates CURSOST2 empty.
    const bool forced = runStep({}, {[](CursosLogic& logic) {
                                    logic.show();
                                    EXPECT_EQ(logic.rowCount(), 0);
                                    logic.enterGrid(); // nothing to edit, nothing added
                                    logic.leaveGrid();
                                    logic.confirm();
                                    EXPECT_EQ(logic.ending, CursosLogic::Ending::Saved);
                                }});
    EXPECT_FALSE(forced);
    EXPECT_EQ(host.cursosShown, 1);
    EXPECT_TRUE(readCodes(dir(), "CURSOST").isEmpty());
    EXPECT_TRUE(readCodes(dir(), "CURSOST2").isEmpty()); // created by the complete OK
}

TEST_F(CursosTest, OkWithAGapThenCompletingItInTheNewDialogSavesEveryRow) {
    const bool forced = runStep(
        kThree, {
                    [this](CursosLogic& logic) {
                        logic.show();
                        EXPECT_FALSE(logic.showForzar());
                        logic.enterGrid();
                        logic.setNivel(0, "ESO");
                        logic.setCurso(0, "1");
                        logic.setNivel(1, "ESO");
                        logic.setCurso(1, "2");
                        logic.setNivel(2, "   "); // blanks only: still missing
                        logic.setCurso(2, "1");
                        logic.leaveGrid();
                        logic.confirm();
                        EXPECT_EQ(logic.ending, CursosLogic::Ending::Incomplete);
                        // After an incomplete OK the dialog shows both buttons and is closed.
                        // Nothing is written to CURSOST2.
                        EXPECT_TRUE(logic.showIncidencias());
                        EXPECT_TRUE(logic.showForzar());
                        EXPECT_EQ(host.messages, QStringList{kFalta});
                        EXPECT_FALSE(QFile::exists(cursos2Path(dir()))); // nothing saved
                        EXPECT_FALSE(logic.isOpen());
                    },
                    [this](CursosLogic& logic) {
                        // The step marks the repeat before the second showing starts.
                        EXPECT_TRUE(running->dialogRepeated);
                        logic.show();
                        EXPECT_TRUE(logic.showForzar()); // from the start of a repeated showing
                        EXPECT_FALSE(logic.showIncidencias());
                        EXPECT_EQ(logic.row(0).nivel, "ESO"); // typed before, kept in CURSOST
                        // Entering a column hides Forzar again.
                        logic.enterColumn();
                        EXPECT_FALSE(logic.showForzar());
                        logic.setNivel(2, "BCT");
                        // OK without leaving the grid still posts the row in edit, and with no gap
                        // left it saves.
                        logic.confirm();
                        EXPECT_EQ(logic.ending, CursosLogic::Ending::Saved);
                    },
                });

    EXPECT_FALSE(forced);
    EXPECT_EQ(host.cursosShown, 2);
    EXPECT_TRUE(repeated);
    EXPECT_EQ(host.messages, QStringList{kFalta});
    const QList<Codes> expected = {{"K1", "ESO", "1"}, {"K2", "ESO", "2"}, {"K3", "BCT", "1"}};
    // With no earlier CURSOST2, the OK writes it with the same rows as CURSOST.
    EXPECT_EQ(readCodes(dir(), "CURSOST2"), expected);
    EXPECT_EQ(readCodes(dir(), "CURSOST"), expected);
    EXPECT_TRUE(releasedTable(dir(), "CURSOST"));
    EXPECT_TRUE(releasedTable(dir(), "CURSOST2"));
}

// The saved codes are offered once a run: a repeated showing keeps what was typed.
TEST_F(CursosTest, RecoveryTakesSavedCodesByExactKeyOnceAndKeepsWhatWasTypedAfter) {
    // Two saved K1 rows: only the first is used. k2 matches no key because matching is exact, and
    // OTRA matches nothing.
    writeCursosTable(
        dir(), "CURSOST2",
        {{"K1", "ESO", "1"}, {"k2", "BCT", "2"}, {"OTRA", "GAD", "1"}, {"K1", "XXX", "9"}});
    // The scripted user accepts the recovery question.
    host.answers = {true};
    const bool forced =
        runStep({{"K1", "1º ESO"}, {"K2", "2º ESO"}, {"K1", "1º ESO bis"}},
                {
                    [this](CursosLogic& logic) {
                        logic.show();
                        EXPECT_EQ(host.messages, QStringList{kCaption});
                        EXPECT_EQ(host.questions, QStringList{kQuestion});
                        // Both rows of K1 take the first saved K1; k2 differs in case only.
                        EXPECT_EQ(logic.row(0).nivel, "ESO");
                        EXPECT_EQ(logic.row(2).curso, "1");
                        EXPECT_EQ(logic.row(1).nivel, "");
                        // Lists keys that still lack a code: K2 only, since both K1 rows took
                        // recovered codes.
                        EXPECT_EQ(logic.keysLackingCodes(), QStringList{"K2"});
                        logic.setNivel(0, "OTRO"); // typed over a recovered code
                        logic.confirm();
                        EXPECT_EQ(logic.ending, CursosLogic::Ending::Incomplete);
                    },
                    [this](CursosLogic& logic) {
                        logic.show();
                        // The question is asked once per run, and the second showing keeps the
                        // typed "OTRO" rather than recovering again.
                        EXPECT_EQ(host.questions.size(), 1); // not asked again
                        EXPECT_EQ(logic.row(0).nivel, "OTRO");
                        logic.setNivel(1, "ESO");
                        logic.setCurso(1, "2");
                        logic.setCurso(2, "3"); // same key as row 0: the later row's codes win
                        logic.confirm();
                        EXPECT_EQ(logic.ending, CursosLogic::Ending::Saved);
                    },
                });
    EXPECT_FALSE(forced);
    // Row 0 is OTRO/1 and row 2 ESO/3; the later K1 row wins and updates the first saved K1 in
    // place. The second saved K1, k2 and OTRA stay untouched. K2, new, is appended.
    const QList<Codes> saved = {{"K1", "ESO", "3"},
                                {"k2", "BCT", "2"},
                                {"OTRA", "GAD", "1"},
                                {"K1", "XXX", "9"},
                                {"K2", "ESO", "2"}};
    EXPECT_EQ(readCodes(dir(), "CURSOST2"), saved);
}

// Codes that differ only in letter case are told, never changed.
TEST_F(CursosTest, CodesDifferingOnlyInCaseAreToldAndKeptAsTyped) {
    // Each case gives the level and course typed in each row and the warnings expected.
    const struct {
        QList<QStringList> codes; // nivel, curso of each row
        QStringList said;
    } cases[] = {
        {{{"ESO", "1"}, {"ESO", "2"}}, {}},
        {{{"ESO", "1"}, {"eso", "2"}}, {"«ESO» y «eso» serán niveles distintos"}},
        {{{" eso", "1"}, {"Eso", "1"}, {"ESO", "1"}, {"eso", "2"}},
         {"«eso», «Eso» y «ESO» serán niveles distintos"}},
        {{{"BCT", "1a"}, {"BCT", "1A"}, {"", ""}}, {"«1a» y «1A» serán cursos distintos"}},
    };
    // The third case shows trimming (" eso" is "eso") and listing by first appearance. A repeated
    // form is named once. In the last case the blank row adds nothing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said.join(" | ").toStdString());
        QList<QStringList> records;
        for (int i = 0; i < c.codes.size(); ++i)
            records << QStringList{QStringLiteral("K%1").arg(i),
                                   QStringLiteral("Oferta %1").arg(i)};
        // The fixture host is shared across cases; resetting the count makes each run start at
        // showings[0].
        host.cursosShown = 0;
        runStep(records, {[&c](CursosLogic& logic) {
                    logic.show();
                    for (int i = 0; i < c.codes.size(); ++i) {
                        logic.setNivel(i, c.codes[i][0]);
                        logic.setCurso(i, c.codes[i][1]);
                    }
                    EXPECT_EQ(logic.caseWarnings(), c.said);
                    // The stored level keeps the case it was typed in.
                    EXPECT_EQ(logic.row(1).nivel, c.codes[1][0].trimmed());
                    // A forced exit skips the gap check, so each case ends without an OK.
                    logic.forceExit();
                }});
    }
}

// "Proponer códigos": the codes of an offering saved under an old key go to the offering
// of the same name; courses come from the names' leading ordinals; what holds a value
// stays as it is.
TEST_F(CursosTest, ProposedCodesFillOnlyWhatIsMissing) {
    // The saved codes sit under an old key but carry this offering name, which is how the first
    // row is matched.
    writeCursosTable(dir(), "CURSOST2", {{"OLD1", "ESOB", "1"}}, QStringLiteral("1º ESO bilingüe"));
    host.answers = {true};
    runStep({{"K1", "1º ESO bilingüe"},
             {"K2", "2º Bachillerato"},
             {"K3", "3er curso de FP"},
             {"K4", "2.º ESO"},
             {"K5", "Aula de enlace"},
             {"K6", "4º ESO"}},
            {[](CursosLogic& logic) {
                logic.show();
                logic.setNivel(5, "XX"); // typed: kept
                logic.setCurso(5, "9");
                // Row 0 takes ESOB/1 by name. Rows 1 to 3 take courses 2, 3 and 2 from the leading
                // ordinals. Row 4 has no ordinal, and row 5 keeps XX/9: 4 filled. Rows 1 to 4
                // still lack something: 4 remaining.
                const CursosLogic::Proposal p = logic.proposeCodes();
                EXPECT_EQ(p.filled, 4);
                EXPECT_EQ(p.remaining, 4);
                EXPECT_EQ(CursosLogic::proposalText(p),
                          "Propuestos los códigos de 4 filas; faltan 4 filas.");
                const QStringList expected = {"ESOB/1", "/2", "/3", "/2", "/", "XX/9"};
                for (int i = 0; i < logic.rowCount(); ++i)
                    EXPECT_EQ(logic.row(i).nivel.trimmed() + "/" + logic.row(i).curso.trimmed(),
                              expected[i])
                        << i;
                logic.forceExit();
            }});
}

TEST_F(CursosTest, DecliningRecoveryDeletesTheSavedCodesEvenWhenTheExitIsForced) {
    // Saved codes exist, so the question is asked and answered no.
    writeCursosTable(dir(), "CURSOST2", {{"K1", "ESO", "1"}});
    host.answers = {false};
    repeated = true; // an earlier dialog of this run had to be repeated
    const bool forced =
        runStep(kThree, {[this](CursosLogic& logic) {
                    logic.show();
                    // Declining deletes the saved table at once, while the dialog is still shown.
                    EXPECT_FALSE(QFile::exists(cursos2Path(dir())));
                    EXPECT_EQ(logic.row(0).nivel, "");
                    // Shown from the start because the step began with the repeat flag set.
                    EXPECT_TRUE(logic.showForzar());
                    EXPECT_FALSE(releasedTable(dir(), "CURSOST")); // held while shown
                    logic.enterGrid();
                    logic.setNivel(0, "ESO");
                    logic.forceExit();
                    EXPECT_EQ(logic.ending, CursosLogic::Ending::ForcedExit);
                }});
    // The forced exit is reported and still posts the typed level to CURSOST.
    EXPECT_TRUE(forced);
    EXPECT_EQ(host.cursosShown, 1);
    EXPECT_FALSE(QFile::exists(cursos2Path(dir())));
    EXPECT_EQ(readCodes(dir(), "CURSOST").at(0), (Codes{"K1", "ESO", ""}));
    EXPECT_TRUE(releasedTable(dir(), "CURSOST"));
}

// Saved codes found under another letter case are the ones asked about, and declining
// deletes that very file, so they cannot come back at a later OK.
TEST_F(CursosTest, DecliningDeletesTheSavedCodesWhateverTheLetterCaseOfTheirFile) {
    // The saved table exists only under a name in another letter case.
    for (const QString& saved : {QStringLiteral("cursost2.dbf"), QStringLiteral("CursosT2.Dbf")}) {
        SCOPED_TRACE(saved.toStdString());
        // CURSOST holds the key to recover, and TMP is written and renamed so the saved codes
        // exist only under the odd name.
        writeCursosTable(dir(), "CURSOST", {{"K1", "", ""}});
        writeCursosTable(dir(), "TMP", {{"K1", "ESO", "1"}});
        ASSERT_TRUE(QFile::rename(dir() + QStringLiteral("/TMP.DBF"), dir() + u'/' + saved));

        ScriptedHost h;
        h.answers = {false};
        // Drives the logic directly, with its own host, so the fixture host's questions stay
        // empty.
        CursosLogic logic(h, h, dir());
        logic.show();
        EXPECT_EQ(h.questions.size(), 1);
        EXPECT_FALSE(QFile::exists(dir() + u'/' + saved));
        // Neither the odd-case file nor the standard name remains, so nothing is left to recover.
        EXPECT_FALSE(tables::FileExists(cursos2Path(dir())));
        EXPECT_TRUE(CursosLogic::savedCodes(dir()).isEmpty());
        EXPECT_EQ(logic.row(0).nivel, "");
        logic.close();
    }
}

TEST_F(CursosTest, AFailureInsideTheDialogEndsTheStepWithTheTablesClosed) {
    // The error escapes the scripted showing and the step, yet CURSOST is released.
    EXPECT_THROW(runStep(kThree, {[](CursosLogic& logic) {
                             logic.show();
                             logic.enterGrid();
                             logic.setNivel(0, "ESO");
                             throw RunError(QStringLiteral("fallo simulado"));
                         }}),
                 RunError);
    EXPECT_TRUE(releasedTable(dir(), "CURSOST"));
    // No way out of the dialog was taken: the row in edit is not written behind the
    // error's back.
    EXPECT_EQ(readCodes(dir(), "CURSOST").at(0).nivel, "");
}

// Every way out posts the row in edit where a failure reaches the caller; the destructor
// only releases.
TEST_F(CursosTest, WaysOutPostTheRowInEditAndReportAFailure) {
    // Optional, so writes can be made to fail only from a chosen point; reset() removes the hook.
    std::optional<tables::detail::ScopedIoHooks> diskHooks; // the disk's faults, while set
    const struct {
        const char* name;
        std::function<void(CursosLogic&)> out;
    } ways[] = {
        {"close box", [](CursosLogic& l) { l.close(); }},
        {"OK", [](CursosLogic& l) { l.confirm(); }},
        {"forced exit", [](CursosLogic& l) { l.forceExit(); }},
        {"leaving the grid", [](CursosLogic& l) { l.leaveGrid(); }},
        {"none: the destructor", nullptr},
    };
    for (const auto& way : ways) {
        // Each way out runs once normally and once with every write failing.
        for (const bool diskFull : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (diskFull ? ", disk full" : ""));
            // Rewritten each pass so an earlier pass's posted level does not carry over.
            writeCursosTable(dir(), "CURSOST", {{"K1", "", ""}});
            QString error;
            {
                CursosLogic logic(host, host, dir());
                logic.show();
                logic.enterGrid();
                logic.setNivel(0, "ESO");
                // Installed after typing, so only the post at the way out meets the failure. The
                // hook gives its reason and returns false.
                if (diskFull)
                    diskHooks.emplace(tables::detail::IoHooks::writes(
                        [](auto&, qint64, const char*, qint64, QString* why) {
                            *why = QStringLiteral("no queda espacio en el disco");
                            return false;
                        }));
                // Caught inside the block so the logic's destructor runs at the closing brace,
                // before the table is read.
                try {
                    if (way.out)
                        way.out(logic);
                } catch (const RunError& e) {
                    error = e.message();
                }
            }
            // Removed before reading back, so the checks themselves can use the disk.
            diskHooks.reset();
            EXPECT_TRUE(releasedTable(dir(), "CURSOST"));
            const QString nivel = readCodes(dir(), "CURSOST").at(0).nivel;
            // The destructor only releases: the typed level is lost and no error is raised.
            if (!way.out) {
                EXPECT_EQ(nivel, "");
                EXPECT_EQ(error, "");
            } else if (diskFull) {
                EXPECT_TRUE(error.contains("CURSOST") && error.contains("no queda espacio"))
                    << error.toStdString();
            } else {
                EXPECT_EQ(nivel, "ESO");
                EXPECT_EQ(error, "");
            }
        }
    }
}

// What counts as a missing level or course at OK: trimming removes U+0000 to U+0020.
TEST_F(CursosTest, OkTrimsControlCharactersAndBlanksWhenLookingForGaps) {
    struct Case {
        QString nivel;
        QString curso;
        bool gap;
    };
    // Characters up to U+0020, tabs and control characters included, trim away. U+00A0 and a
    // leading blank before a letter leave a value.
    const Case cases[] = {
        {"", "1", true},
        {"ESO", "", true},
        {"   ", "1", true},
        {QString("\t"), "1", true},
        {QString(" \x01\x1f"), "1", true},
        {"ESO", QString("\r\n"), true},
        {QString(QChar(0x00A0)), "1", false}, // a non-breaking space is a character
        {" E", "1", false},
        {"ESO", "1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nivel.toUtf8().toHex().toStdString() + "/" +
                     c.curso.toUtf8().toHex().toStdString());
        // The static test must agree with what OK decides in the dialog below.
        EXPECT_EQ(CursosLogic::isMissing(c.nivel) || CursosLogic::isMissing(c.curso), c.gap);

        // Removed so the existence check reflects only this case's OK.
        QFile::remove(cursos2Path(dir()));
        writeCursosTable(dir(), "CURSOST", {{"K1", "", ""}});
        ScriptedHost h;
        CursosLogic logic(h, h, dir());
        logic.show();
        logic.setNivel(0, c.nivel);
        logic.setCurso(0, c.curso);
        logic.confirm();
        // A gap gives Incomplete, one message and no CURSOST2; otherwise OK saves.
        EXPECT_EQ(logic.ending == CursosLogic::Ending::Incomplete, c.gap);
        EXPECT_EQ(h.messages.size(), c.gap ? 1 : 0);
        EXPECT_EQ(QFile::exists(cursos2Path(dir())), !c.gap);
    }
}

// The batch front end drives the same logic without a screen.
TEST_F(CursosTest, WithoutAScreenCodesAreRecoveredGivenAndSavedAsTheOkDoes) {
    // K1 appears twice, so codes applied by key must reach both rows.
    writeCursosTable(dir(), "CURSOST",
                     {{"K1", "", ""}, {"K2", "", ""}, {"K1", "", ""}, {"K3", "", ""}});
    writeCursosTable(dir(), "CURSOST2", {{"K3", "LS", "1"}, {"K9", "GAD", "2"}});

    // Keyed by key: two entries, one for each saved row.
    const auto saved = CursosLogic::savedCodes(dir());
    EXPECT_EQ(saved.size(), 2);
    EXPECT_EQ(saved.value("K3").nivel, "LS");

    CursosLogic logic(host, host, dir());
    // Recovery answered in advance gives K3 its saved codes without asking. K1 and K2 lack codes,
    // listed once each in row order.
    logic.recover(true);
    EXPECT_TRUE(host.questions.isEmpty()); // answered in advance
    EXPECT_EQ(logic.keysLackingCodes(), (QStringList{"K1", "K2"}));

    // Applied by key: K1 fills both of its rows and K3's recovered LS is replaced. NADA matches no
    // row and is ignored.
    logic.applyCodes({{"K1", {"ESO", "1"}}, {"K3", {"BCT", "2"}}, {"NADA", {"X", "1"}}});
    EXPECT_EQ(logic.keysLackingCodes(), QStringList{"K2"});
    // With K2 still lacking codes, the batch OK fails quietly. It shows no message, the logic
    // stays open and nothing is saved.
    EXPECT_FALSE(logic.completeOk());
    EXPECT_TRUE(logic.isOpen());
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_EQ(readCodes(dir(), "CURSOST2").size(), 2); // untouched

    // Cut to NIVEL's 5 and CURSO's 3: "ABCDEFG" becomes "ABCDE" and "1234" becomes "123".
    logic.applyCodes({{"K2", {"ABCDEFG", "1234"}}}); // cut to the fields' widths
    EXPECT_TRUE(logic.keysLackingCodes().isEmpty());
    EXPECT_TRUE(logic.completeOk());
    EXPECT_FALSE(logic.isOpen());
    EXPECT_EQ(logic.ending, CursosLogic::Ending::Saved);

    const QList<Codes> cursos = {
        {"K1", "ESO", "1"}, {"K2", "ABCDE", "123"}, {"K1", "ESO", "1"}, {"K3", "BCT", "2"}};
    EXPECT_EQ(readCodes(dir(), "CURSOST"), cursos);
    // The saved K3 is updated in place and K9 kept. K1, once despite its two rows, and K2 are
    // appended in order of first row.
    const QList<Codes> cursos2 = {
        {"K3", "BCT", "2"}, {"K9", "GAD", "2"}, {"K1", "ESO", "1"}, {"K2", "ABCDE", "123"}};
    EXPECT_EQ(readCodes(dir(), "CURSOST2"), cursos2);

    // A second logic on the same folder declines recovery and deletes the saved table.
    CursosLogic declined(host, host, dir());
    declined.recover(false);
    EXPECT_FALSE(QFile::exists(cursos2Path(dir())));
    EXPECT_TRUE(CursosLogic::savedCodes(dir()).isEmpty());
}

// The navigator: moving away from a row posts it; cancel drops unposted codes.
TEST_F(CursosTest, NavigatorPostsOnMovingAndCancelDropsTheRowInEdit) {
    writeCursosTable(dir(), "CURSOST", {{"K1", "", ""}, {"K2", "", ""}});
    CursosLogic logic(host, host, dir());
    logic.show();
    // Row 1 becomes current before editing, so the codes typed next belong to it.
    logic.setCurrentRow(1);
    logic.edit();
    logic.setNivel(1, "ESO");
    EXPECT_TRUE(logic.isEditing());
    // Cancel drops the unposted level and ends the edit.
    logic.cancel();
    EXPECT_FALSE(logic.isEditing());
    EXPECT_EQ(logic.row(1).nivel, "");

    // The value stays in the row in edit until moving to another row posts it.
    logic.setNivel(1, "BCT");
    logic.setCurrentRow(0); // leaving the row posts it
    EXPECT_FALSE(logic.isEditing());
    // Reread, so the check sees what was posted, not what was held in the edit.
    logic.refresh();
    EXPECT_EQ(logic.row(1).nivel, "BCT");
    // Closing leaves the posted level in CURSOST on disk.
    logic.close();
    EXPECT_EQ(readCodes(dir(), "CURSOST").at(1).nivel, "BCT");
}

} // namespace
