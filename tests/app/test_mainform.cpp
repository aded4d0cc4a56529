/*
 * Drives the main window through a Shell fixture and checks what the user and the calling program
 * see. A parameterised table runs the real school import with scripted answers (SchoolAnswers)
 * under each set of start-up words, then checks messages, window visibility, quit count,
 * run-button state and the Tempolan.ini result. Other tests cover writing that file on close, the
 * window's layout and captions, F1 help contexts, and the QtRunHost boxes and file chooser. Shell
 * exposes the messages, errors and help requests the window produced, and a list of answers for
 * the document chooser. Modal boxes are answered by whenModal, which must be called before the
 * blocking call it answers.
 */
#include "ProfileFile.h"
#include "ShellFixture.h"
#include "app/QtRunHost.h"
#include "import/CursosLogic.h"
#include "import/PlantillasLogic.h"
#include "text/RunError.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// Gives each parameterised case its `name` field as the test-name suffix, so every name in a table
// must be unique and a valid identifier.
template <class Case> std::string caseName(const testing::TestParamInfo<Case>& p) {
    return p.param.name;
}

using testing_support::readFile;
using testing_support::writeFile;

// The small school the real import runs on.
const QByteArray kDocument =
    readFile(QStringLiteral(VT_SOURCE_DIR "/fuzz/corpus/import/school.xml"));

// How the user of the import run answers in a row of the table below.
enum class Steps { Complete, ForceExit, Fail, Decline };

// Both offerings get their level and course, the morning frame is chosen; or the user
// forces the exit from the course dialog; or the run meets an error at the frames; or the
// user cancels the review.
class SchoolAnswers : public ImportQuestions {
public:
    explicit SchoolAnswers(Steps how) : how_(how) {}
    // Every scripted run accepts recovering saved codes, so the course step always starts from
    // them.
    bool recoverSavedCodes() override { return true; }
    // ForceExit leaves the dialog through forceExit with no codes applied. Every other answer maps
    // offering 500 to ESO 1 and 600 to ESO 2, then completes the dialog.
    void askCourseCodes(CursosLogic& dialog) override {
        if (how_ == Steps::ForceExit) {
            dialog.forceExit();
            return;
        }
        dialog.applyCodes({{QStringLiteral("500"), {QStringLiteral("ESO"), QStringLiteral("1")}},
                           {QStringLiteral("600"), {QStringLiteral("ESO"), QStringLiteral("2")}}});
        dialog.completeOk();
    }
    // Only Decline rejects the review of changes; Fail is rejected later, at the frames.
    bool acceptChanges(const ImportChanges&) override { return how_ != Steps::Decline; }
    // With Fail the run throws from the frames step, after the course codes were applied. The
    // table expects its text to be the only message shown and the window to stay open.
    void askFrames(PlantillasLogic& dialog) override {
        if (how_ == Steps::Fail)
            throw RunError(QStringLiteral("No se puede crear la tabla AULAT"));
        dialog.chooseByCodes({QStringLiteral("M1")});
    }

private:
    Steps how_;
};

// The real import in the shell's folders, with the program's subject catalogue.
ShellOptions::Run importWith(Steps how) {
    // The how value is captured by copy because the returned run outlives this call and is invoked
    // later by the shell.
    return [how](RunHost& h, run::RunState& s, const RunFolders& f) {
        // The catalogue is copied only when absent, so a catalogue already in the shell's folders
        // is kept as it is.
        QDir().mkpath(f.workDir);
        if (!QFile::exists(f.catalogPath))
            QFile::copy(QStringLiteral(VT_PROGRAMS_DIR "/VELTMATERIAS.DBF"), f.catalogPath);
        // The answers live on this frame for the whole of runImport, which calls back into them
        // step by step.
        SchoolAnswers answers(how);
        runImport(h, answers, s, f);
    };
}

struct OutcomeCase {
    const char* name;
    // Start-up words given to the form. A second word that is not hex ("zz") brings the kBadHex
    // message and a standalone run; "1A" makes the run embedded.
    QStringList parameters;
    bool chooseDocument; // false: the chooser is cancelled
    // How SchoolAnswers answers; only read when a document is chosen and the import actually runs.
    Steps steps;
    // Whether BClose is clicked after the run, to see what closing writes.
    bool pressSalir;
    std::optional<QByteArray> ini; // what Tempolan.ini holds afterwards; nothing: no file
    // Also fixes the expected quit count: an open window means no quit, a closed one exactly one.
    bool windowOpen;
    // Covers both BExportar and BImportar, which always share a state in this table.
    bool buttonsEnabled;
    QStringList messages;
};

class RunOutcome : public testing::TestWithParam<OutcomeCase> {};

// Each way a run can end: the result value written, the window, the buttons, messages.
TEST_P(RunOutcome, WritesTheResultFileOnlyWhenEmbedded) {
    const OutcomeCase& c = GetParam();
    Shell shell(c.parameters, importWith(c.steps));
    const QString doc = shell.dir.filePath(QStringLiteral("veltra.xml"));
    writeFile(doc, kDocument);
    // Queues the chooser's answer for the run: the written document, or nullopt for a cancelled
    // chooser.
    shell.host.documents.push_back(c.chooseDocument ? std::optional<QString>(doc) : std::nullopt);
    shell.show();
    // The click comes after show(), so whatever the run started upon showing has already ended.
    if (c.pressSalir)
        QTest::mouseClick(shell.button("BClose"), Qt::LeftButton);

    EXPECT_EQ(shell.host.messages, c.messages);
    EXPECT_EQ(shell.form->isVisible(), c.windowOpen);
    EXPECT_EQ(shell.quits, c.windowOpen ? 0 : 1);
    EXPECT_EQ(shell.button("BExportar")->isEnabled(), c.buttonsEnabled);
    EXPECT_EQ(shell.button("BImportar")->isEnabled(), c.buttonsEnabled);
    // A value means the whole file must match byte for byte; nothing means no file may exist at
    // all.
    if (c.ini)
        EXPECT_EQ(readFile(shell.ini()), *c.ini);
    else
        EXPECT_FALSE(QFile::exists(shell.ini()));
}

// Builds the bytes of a freshly created result file, for example iniWith("1") gives
// "[Transformadores]\r\nTransformado=1\r\n", with CRLF endings.
QByteArray iniWith(const char* value) {
    return QByteArray("[Transformadores]\r\nTransformado=") + value + "\r\n";
}

// Shown when the second word is not a hex number. The run then goes on standalone, so these cases
// write no result file.
const QString kBadHex = QStringLiteral("'$zz' no es un valor entero válido: Tempolan debe pasar el "
                                       "identificador de su ventana en hexadecimal.");

// In the embedded cases the value written is -1 when no document was chosen, 1 when the import
// completed, and 0 on forced exit, a cancelled review, or closing after an error. A step error
// writes nothing until Salir is pressed. Only a completed run leaves both run buttons disabled.
// Without a valid second word no file is written, whatever happens.
INSTANTIATE_TEST_SUITE_P(
    Table, RunOutcome,
    testing::Values(
        OutcomeCase{"EmbeddedNoDocument",
                    {"exportar", "1A"},
                    false,
                    Steps::Complete,
                    false,
                    iniWith("-1"),
                    false,
                    true,
                    {"No existe archivo"}},
        OutcomeCase{"StandaloneNoDocument",
                    {"exportar", "zz"},
                    false,
                    Steps::Complete,
                    false,
                    std::nullopt,
                    true,
                    true,
                    {kBadHex, "No existe archivo"}},
        OutcomeCase{"EmbeddedCompleted",
                    {"EXPORTAR", "1A"},
                    true,
                    Steps::Complete,
                    false,
                    iniWith("1"),
                    false,
                    false,
                    {"Proceso finalizado"}},
        OutcomeCase{"StandaloneCompletedStaysOpen",
                    {"exportar", "zz"},
                    true,
                    Steps::Complete,
                    false,
                    std::nullopt,
                    true,
                    false,
                    {kBadHex, "Proceso finalizado"}},
        OutcomeCase{
            "EmbeddedForcedExit",
            {"exportar", "1A"},
            true,
            Steps::ForceExit,
            false,
            iniWith("0"),
            false,
            true,
            {QStringLiteral("Importación interrumpida: no se ha importado nada.\nLas tablas "
                            "de trabajo siguen como estaban antes de la importación; los "
                            "niveles y cursos que ha escrito se han guardado para la "
                            "próxima vez.")}},
        // Cancelling the review ends the run as the forced exit does.
        OutcomeCase{"EmbeddedReviewCancelled",
                    {"exportar", "1A"},
                    true,
                    Steps::Decline,
                    false,
                    iniWith("0"),
                    false,
                    true,
                    {QStringLiteral("Importación cancelada: no se ha sustituido ninguna tabla.\n"
                                    "Las tablas de trabajo siguen como estaban antes de la "
                                    "importación; los niveles y cursos que ha escrito se han "
                                    "guardado para la próxima vez.")}},
        OutcomeCase{"EmbeddedStepError",
                    {"exportar", "1A"},
                    true,
                    Steps::Fail,
                    false,
                    std::nullopt,
                    true,
                    true,
                    {"No se puede crear la tabla AULAT"}},
        OutcomeCase{"EmbeddedStepErrorThenSalir",
                    {"exportar", "1A"},
                    true,
                    Steps::Fail,
                    true,
                    iniWith("0"),
                    false,
                    true,
                    {"No se puede crear la tabla AULAT"}},
        OutcomeCase{"EmbeddedOtherWordSalir",
                    {"otra", "1A"},
                    false,
                    Steps::Complete,
                    true,
                    iniWith("0"),
                    false,
                    true,
                    {}},
        OutcomeCase{"OnlyTheWordSalir",
                    {"exportar"},
                    false,
                    Steps::Complete,
                    true,
                    std::nullopt,
                    false,
                    true,
                    {}},
        OutcomeCase{
            "StandaloneSalir", {}, false, Steps::Complete, true, std::nullopt, false, true, {}}),
    caseName<OutcomeCase>);

// The import starts from the BExportar button, and shell.runs records "import". The form keeps the
// value 1 in its state even though no result file is written standalone.
TEST(RunOutcome, ButtonCompletesStandaloneRun) {
    Shell shell({}, importWith(Steps::Complete));
    const QString doc = shell.dir.filePath(QStringLiteral("veltra.xml"));
    writeFile(doc, kDocument);
    shell.host.documents.push_back(doc);
    shell.show();
    QTest::mouseClick(shell.button("BExportar"), Qt::LeftButton);
    EXPECT_EQ(shell.runs, QStringList{"import"});
    EXPECT_EQ(shell.form->state().resultValue, 1);
    EXPECT_FALSE(shell.button("BExportar")->isEnabled());
    EXPECT_FALSE(shell.button("BImportar")->isEnabled());
    EXPECT_TRUE(shell.form->isVisible());
    // Why they are grey, and what to do.
    const auto* strip = shell.form->findChild<QLabel*>(QStringLiteral("LabelPaso"));
    // The strip's tooltip must tell the user to reopen the program. BImportar carries the same
    // text, so both disabled buttons explain themselves.
    EXPECT_TRUE(strip->toolTip().contains(QStringLiteral("vuelva a abrir el programa")))
        << strip->toolTip().toStdString();
    EXPECT_EQ(shell.button("BImportar")->toolTip(), strip->toolTip());
    EXPECT_TRUE(shell.button("BDeshacer")->isVisible()); // the import can be undone
    // A disabled button starts nothing.
    QTest::mouseClick(shell.button("BExportar"), Qt::LeftButton);
    QTest::mouseClick(shell.button("BImportar"), Qt::LeftButton);
    EXPECT_EQ(shell.runs, QStringList{"import"});
}

// Closing writes 0, matching the section and key whatever their case. The other section, the
// comment and the CRLF endings must stay as they were.
TEST(ResultFileOnClose, KeepsTempolansOtherSettings) {
    Shell shell({"otra", "1A"});
    const QByteArray before = "[Rutas]\r\nTrabajo=C:\\TLTEMP\r\n\r\n[TRANSFORMADORES]\r\n"
                              "; nota\r\nTRANSFORMADO=1\r\n";
    writeFile(shell.ini(), before);
    shell.show();
    shell.form->close();
    profile_file::expectHolds(shell.ini(),
                              QByteArray(before).replace("TRANSFORMADO=1", "TRANSFORMADO=0"));
}

// A plain file named programa stands where the ini's folder should be, so the write on close must
// fail.
TEST(ResultFileOnClose, UnwritableFileKeepsTheWindowOpen) {
    QTemporaryDir scratch;
    const QString blocker = scratch.filePath(QStringLiteral("programa"));
    writeFile(blocker, "un archivo donde debería haber una carpeta");
    const QString ini = blocker + QStringLiteral("/Tempolan.ini");
    Shell shell({"otra", "1A"}, {}, {}, ini);
    shell.show();

    QTest::mouseClick(shell.button("BClose"), Qt::LeftButton);
    // The error shows the ini path in native separators. The close is refused: the window stays
    // visible and no quit is requested.
    EXPECT_EQ(
        shell.host.errors,
        QStringList{QStringLiteral("No se puede escribir en '%1', donde Tempolan lee el "
                                   "resultado: pida a quien administra el equipo permiso de "
                                   "modificación sobre ese archivo para los usuarios (o instale "
                                   "de nuevo VeltraTempolan, que lo da) y vuelva a cerrar la "
                                   "ventana.")
                        .arg(QDir::toNativeSeparators(ini))});
    EXPECT_TRUE(shell.form->isVisible());
    EXPECT_EQ(shell.quits, 0);

    // Once the folder can be written, closing again works.
    ASSERT_TRUE(QFile::remove(blocker));
    ASSERT_TRUE(QDir().mkpath(blocker));
    QTest::mouseClick(shell.button("BClose"), Qt::LeftButton);
    EXPECT_FALSE(shell.form->isVisible());
    EXPECT_EQ(shell.quits, 1);
    EXPECT_EQ(readFile(ini), iniWith("0"));
}

TEST(MainWindowLayout, ControlsAndCaptions) {
    Shell shell({});
    TMForm& form = *shell.form;
    EXPECT_EQ(form.windowTitle(),
              QStringLiteral("Exportar e importar datos entre Tempolan y Veltra"));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize()) << "fixed size";
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

    // The two run buttons carry an icon and the caption "OK". All four buttons carry help context
    // 1.
    const struct {
        const char* name;
        QString caption;
        bool glyph;
    } buttons[] = {{"BExportar", "OK", true},
                   {"BImportar", "OK", true},
                   {"BClose", "&Salir", false},
                   {"Button1", "F1 AYUDA", false}};
    for (const auto& b : buttons) {
        QPushButton* button = shell.button(b.name);
        ASSERT_NE(button, nullptr) << b.name;
        EXPECT_EQ(button->text(), b.caption) << b.name;
        EXPECT_EQ(!button->icon().isNull(), b.glyph) << b.name;
        EXPECT_EQ(button->property("helpContext").toInt(), 1) << b.name;
    }

    QStringList captions;
    for (QLabel* label : form.findChildren<QLabel*>())
        captions << label->text();
    EXPECT_TRUE(
        captions.contains(QStringLiteral("Transformar datos desde Veltra hacia Tempolan ")));
    EXPECT_TRUE(captions.contains(QStringLiteral("Transformar datos desde Tempolan hacia Veltra")));
    EXPECT_TRUE(captions.contains(QStringLiteral("VeltraTempolan " VT_VERSION)));

    // The left run sits under the left caption.
    shell.show();
    // Compares the left edges in form coordinates after show(), when the layout has placed both
    // buttons.
    EXPECT_LT(shell.button("BExportar")->mapTo(&form, QPoint()).x(),
              shell.button("BImportar")->mapTo(&form, QPoint()).x());
}

TEST(Help, F1OpensTheContextOfTheFocusedControl) {
    Shell shell({});
    shell.show();
    // F1 on a button and F1 on the form both open context 1, so two entries are expected.
    QTest::keyClick(shell.button("BImportar"), Qt::Key_F1);
    QTest::keyClick(shell.form.get(), Qt::Key_F1);
    EXPECT_EQ(shell.help.contexts, (QList<int>{1, 1}));

    // A dialog that carries its own context, as the time-frame dialog does.
    QDialog frames;
    // The dialog carries context 3 while the focused edit carries none. The expected 3 shows the
    // context is taken from the enclosing dialog.
    frames.setProperty("helpContext", 3);
    auto* edit = new QLineEdit(&frames);
    QTest::keyClick(edit, Qt::Key_F1);
    EXPECT_EQ(shell.help.contexts, (QList<int>{1, 1, 3}));

    // Nothing says which page: the contents.
    QLineEdit loose;
    // A widget with no context anywhere above it opens the contents page, counted in
    // help.contents.
    QTest::keyClick(&loose, Qt::Key_F1);
    EXPECT_EQ(shell.help.contents, 1);
}

TEST(Help, AyudaButtonOpensTheContents) {
    Shell shell({});
    // After another file is set, the Ayuda click must leave the help file at VELTRA.chm. It also
    // opens the contents page without any context.
    help::setHelpFile(QStringLiteral("OTRO.chm"));
    QTest::mouseClick(shell.button("Button1"), Qt::LeftButton);
    EXPECT_EQ(shell.help.contents, 1);
    EXPECT_TRUE(shell.help.contexts.isEmpty());
    EXPECT_EQ(help::helpFile(), QStringLiteral("VELTRA.chm"));
}

TEST(Help, EveryContextHasAPage) {
    const QDir pages(QStringLiteral(VT_SOURCE_DIR "/help"));
    // Contexts 1 to 8 each need a page in the source help folder. An unknown context such as 99
    // maps to an empty name.
    for (int context : {1, 2, 3, 4, 5, 6, 7, 8})
        EXPECT_TRUE(pages.exists(help::pageForContext(context))) << context;
    EXPECT_TRUE(pages.exists(help::contentsPage()));
    EXPECT_TRUE(help::pageForContext(99).isEmpty());
}

TEST(Help, MissingHelpFileIsReported) {
    QTemporaryDir emptyProgramDir;
    QStringList reports;
    // The viewer reports through the given callback; the program folder it is given holds no
    // VELTRA.chm.
    SystemHelpViewer viewer([&](const QString& text) { reports << text; }, nullptr,
                            emptyProgramDir.path());
    viewer.showContext(3);
    viewer.showContents();
    // Both calls must report; the first names the chm's full path in native separators.
    ASSERT_EQ(reports.size(), 2);
    const QString chm =
        QDir::toNativeSeparators(emptyProgramDir.filePath(QStringLiteral("VELTRA.chm")));
    EXPECT_EQ(reports[0], QStringLiteral("No se encuentra el archivo de ayuda %1").arg(chm));
}

// Answers the next modal box or dialog: `act` gets it once it is up.
void whenModal(std::function<void(QWidget*)> act) {
    // A zero-delay timer fires only once an event loop runs, which here is the nested loop of the
    // modal call made right after. ASSERT_NE inside the lambda leaves only the lambda, not the
    // test.
    QTimer::singleShot(0, [act] {
        QWidget* w = QApplication::activeModalWidget();
        ASSERT_NE(w, nullptr);
        act(w);
    });
}

TEST(QtRunHostTest, ChooserOffersXmlFromTheVeltraFolder) {
    QTemporaryDir work;
    QDir().mkpath(work.filePath(QStringLiteral("veltra")));
    // The dialog starts in the veltra folder under the given work folder, which must exist
    // beforehand.
    std::unique_ptr<QFileDialog> dialog(createOpenDialogXML(nullptr, work.path()));
    EXPECT_EQ(dialog->objectName(), QStringLiteral("OpenDialogXML"));
    EXPECT_EQ(dialog->windowTitle(),
              QStringLiteral("Seleccione el Archivo XML obtenido de VELTRA"));
    EXPECT_EQ(dialog->nameFilters(), QStringList{"*.xml"});
    EXPECT_EQ(dialog->defaultSuffix(), QStringLiteral("xml"));
    // AnyFile lets a typed name that does not exist yet be accepted; the runs check existence
    // themselves.
    EXPECT_EQ(dialog->fileMode(), QFileDialog::AnyFile) << "the runs check existence themselves";
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(),
              QDir(work.filePath(QStringLiteral("veltra"))).canonicalPath());
}

TEST(QtRunHostTest, ChooserTakesATypedNameAndAddsTheExtension) {
    QTemporaryDir work;
    QDir().mkpath(work.filePath(QStringLiteral("veltra")));
    // TLTEMP points at the temporary folder so the chooser starts in its veltra subfolder. The old
    // value is restored after both chooser calls.
    const QByteArray oldTltemp = qgetenv("TLTEMP");
    qputenv("TLTEMP", work.path().toLocal8Bit());
    Shell shell({});
    QtRunHost host(*shell.form);

    QString shownFolder;
    whenModal([&shownFolder](QWidget* w) {
        if (auto* chooser = qobject_cast<QFileDialog*>(w))
            shownFolder = chooser->directory().absolutePath();
        // Types into the file name box of Qt's widget-based file dialog; a native dialog has no
        // such child and the assert would fail.
        auto* name = w->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(name, nullptr);
        QTest::keyClicks(name, QStringLiteral("centro"));
        QTest::keyClick(name, Qt::Key_Return);
    });
    // Typing "centro" and pressing Return must give centro.xml, with the default suffix added, in
    // the folder the chooser showed.
    const std::optional<QString> typed = host.chooseDocument();
    // The second chooser is dismissed with Escape, so chooseDocument must return nullopt.
    whenModal([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
    const std::optional<QString> cancelled = host.chooseDocument();
    qputenv("TLTEMP", oldTltemp);

    ASSERT_TRUE(typed.has_value());
    EXPECT_EQ(QFileInfo(*typed).fileName(), QStringLiteral("centro.xml"));
    EXPECT_EQ(QFileInfo(*typed).absolutePath(), shownFolder);
#ifndef Q_OS_WIN
    // On Windows the working folder is C:\TLTEMP whatever the environment says, and a
    // test does not write there: that the chooser starts in the working folder's veltra is
    // ChooserOffersXmlFromTheVeltraFolder's to show.
    EXPECT_EQ(QFileInfo(QFileInfo(*typed).path()).canonicalFilePath(),
              QFileInfo(work.filePath(QStringLiteral("veltra"))).canonicalFilePath());
#endif
    EXPECT_FALSE(cancelled.has_value());
}

// A path in a message's detail is kept whole on its line: a long one broke after "C:" on
// Windows, leaving the rest on the next line.
TEST(QtRunHostTest, APathInTheDetailIsNotBrokenInside) {
#ifdef Q_OS_WIN
    // Text measured on the offscreen platform differs from the real Windows platform, so the width
    // check is skipped there.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        GTEST_SKIP() << "the offscreen platform measures text on Windows far wider than the "
                        "Windows platform does (this path wider than its 800-pixel screen): "
                        "what width a path needs is known only on the Windows platform";
#endif
    Shell shell({});
    QtRunHost host(*shell.form);
    const QString path = QStringLiteral(
        "C:\\TLTEMP\\veltra\\InformeImportacionExportacionDelCentroDeEnsenanzaConNombreLargo.txt");
    QString shown;
    int wanted = 0;
    int width = 0; // the label's
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        // The detail text is shown in the box's informative label, found by the object name Qt's
        // QMessageBox gives it.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(label, nullptr);
        shown = label->text();
        // The width the path alone needs in the label's font. The label must be at least that wide
        // for the path to fit on one line.
        wanted = label->fontMetrics().horizontalAdvance(path);
        width = label->width();
        box->button(QMessageBox::Ok)->click();
    });
    host.setMessageDetail(
        QStringLiteral("1 aviso que conviene revisar. Detalles en el informe:\n") + path);
    host.showMessage(QStringLiteral("Proceso finalizado"));
    // The label may hold rich text, so the path is accepted either HTML-escaped or raw.
    EXPECT_TRUE(shown.contains(path.toHtmlEscaped()) || shown.contains(path))
        << shown.toStdString();
    EXPECT_GT(wanted, 0);
    EXPECT_GE(width, wanted) << "the label is narrower than the path: it breaks inside";
}

TEST(QtRunHostTest, BoxesShowTheirTextAndAnswer) {
    Shell shell({});
    QtRunHost host(*shell.form);
    QStringList seen;
    // Queues one answer for the next box and records its title and text. It must be called before
    // each blocking call, since each whenModal answers one box only.
    auto answer = [&seen](QMessageBox::StandardButton which) {
        whenModal([&seen, which](QWidget* w) {
            auto* box = qobject_cast<QMessageBox*>(w);
            ASSERT_NE(box, nullptr);
            seen << box->windowTitle() + QStringLiteral("|") + box->text();
            box->button(which)->click();
        });
    };
    answer(QMessageBox::Ok);
    host.showMessage(QStringLiteral("Proceso finalizado"));
    answer(QMessageBox::Ok);
    host.reportError(QStringLiteral("No se puede abrir la tabla SOLUC"));
    answer(QMessageBox::Ok);
    // askOkCancel returns true for Ok and false for Cancel, and shows the title it is given.
    // showMessage and reportError are titled with the application name.
    EXPECT_TRUE(host.askOkCancel(QStringLiteral("Atención"), QStringLiteral("¿Salir?")));
    answer(QMessageBox::Cancel);
    EXPECT_FALSE(host.askOkCancel(QStringLiteral("Atención"), QStringLiteral("¿Salir?")));

    const QString app = QCoreApplication::applicationName();
    EXPECT_EQ(seen,
              (QStringList{app + "|Proceso finalizado", app + "|No se puede abrir la tabla SOLUC",
                           "Atención|¿Salir?", "Atención|¿Salir?"}));
}

TEST(QtRunHostTest, BusyCursorAndWindowOperations) {
    Shell shell({});
    shell.show();
    QtRunHost host(*shell.form);
    {
        // BusyCursor sets the wait cursor for its lifetime; the override stack must be empty again
        // after the scope ends.
        BusyCursor busy(host);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    host.disableRunButtons();
    EXPECT_FALSE(shell.button("BExportar")->isEnabled());
    EXPECT_FALSE(shell.button("BImportar")->isEnabled());
    // closeMainWindow hides the form; isVisible must then be false.
    host.closeMainWindow();
    EXPECT_FALSE(shell.form->isVisible());
}

} // namespace

namespace {

// While a run works every button of the window looks out of use, and comes back after a
// run that did not complete; a screen reader hears which run each "OK" starts.
TEST(MainWindowLook, ButtonsLookDisabledDuringARunAndSayWhichRunTheyStart) {
    // The run lambda is built before the shell exists, so it reaches the shell through this
    // pointer, which is set right after construction.
    Shell* outer = nullptr;
    QStringList enabledDuring;
    Shell shell({}, [&](RunHost&, run::RunState&, const RunFolders&) {
        for (const char* name : {"BExportar", "BImportar", "BClose", "Button1"})
            if (outer->button(name)->isEnabled())
                enabledDuring << QLatin1String(name);
    });
    outer = &shell;
    shell.show();
    // The run only records button states and does not complete, so afterwards every button must be
    // enabled again.
    shell.form->runImport();
    EXPECT_TRUE(enabledDuring.isEmpty()) << enabledDuring.join(' ').toStdString();
    for (const char* name : {"BExportar", "BImportar", "BClose", "Button1"})
        EXPECT_TRUE(shell.button(name)->isEnabled()) << name;
    EXPECT_EQ(shell.button("BExportar")->text(), "OK");
    // The accessible name joins "OK: " with the caption's text but without the caption's trailing
    // blank.
    EXPECT_EQ(shell.button("BExportar")->accessibleName(),
              "OK: Transformar datos desde Veltra hacia Tempolan");
    EXPECT_EQ(shell.button("BImportar")->accessibleName(),
              "OK: Transformar datos desde Tempolan hacia Veltra");
}

} // namespace
