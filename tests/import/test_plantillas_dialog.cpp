/*
 * Drives the frame-choosing dialog TPlantillas in two ways: on its own, over a PlantillasLogic
 * built from a three-frame document, and through the CrearDiasHoras import step, where DialogHost
 * answers each showing with the next queued Script. Each script runs from a zero-delay timer that
 * fires once exec() has started the dialog's event loop, so clicks and keys reach a live modal
 * window. The host records the list's selection at that moment and the logic's resultado after the
 * dialog closes. runStep reads back the DIASHORAST rows the step wrote, so answers are also
 * checked through what reached the table.
 */
#include "import/ImportSteps.h"
#include "import/PlantillasLogic.h"
#include "import/dialogs/Plantihoras.h"
#include "text/RunError.h"

#include "FramesFixture.h"
#include "TestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace frames_fixture;

namespace {

// Both texts are compared exactly against the messages the host records, so any change to the
// wording shown by the import must be matched here.
const QString kTooMany = QStringLiteral(
    "Demasiados Marcos Horarios seleccionados.\nComo máximo puede seleccionar 2 Marcos Horarios");
const QString kNone = QStringLiteral("Debe al menos seleccionar 1 Marco Horario.");

// Three frames, one with a 12-character code to exercise cutting to 10. Each slot names its frame
// by code in its last field, so MAN owns slots 1 and 3 while TAR and the night frame own one slot
// each.
QList<Group> threeFrames() {
    return {
        {"JORNADAS_ESCOLARES",
         {frame("MAN", "Mañana", "Desde 01/09", "Hasta 30/06"), frame("TAR", "Tarde", "t1", "t2"),
          frame("NOCHE-LARGO2", "Noche", "n1", "n2")}},
        {"TRAMOS_HORARIOS",
         {slot("1", "1ª mañana", "480", "540", "MAN"), slot("2", "1ª tarde", "900", "960", "TAR"),
          slot("3", "2ª mañana", "540", "600", "MAN"),
          slot("4", "1ª noche", "1200", "1260", "NOCHE-LARGO2")}},
    };
}

// Item texts in row order, for comparing a whole list at once.
QStringList texts(const QListWidget* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Rows selected in the view, ascending; tests compare this with logic.selectedRows() to check that
// widget and logic agree.
QList<int> selectedRows(const QListWidget* list) {
    QList<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            rows << i;
    return rows;
}

// What a user does in one showing of the dialog.
using Script = std::function<void(TPlantillas&)>;

// Clicks the centre of the row's rectangle in the viewport, so the list's own mouse handling and
// the modifiers decide the selection, as they would for a user.
void click(TPlantillas& dlg, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    auto* list = dlg.findChild<QListWidget*>("ListaMarcos");
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods,
                      list->visualItemRect(list->item(row)).center());
}

void continuar(TPlantillas& dlg) {
    QTest::mouseClick(dlg.findChild<QPushButton*>("BotonContinuar"), Qt::LeftButton);
}

// A host that shows the real dialog and plays one script per showing.
class DialogHost : public ScriptedHost {
public:
    // Consumed from the front, one per showing; an empty queue at a showing fails the test.
    std::deque<Script> scripts;
    QList<QList<int>> selectionAtStart; // ListBox2's selection when each showing began
    QStringList results;                // resultado after each showing

    bool realMessageBoxes = false; // as the window shows them, closed with OK

    // Records the text through the base class first, so host.messages is filled whether or not a
    // real box is shown.
    void showMessage(const QString& text) override {
        ScriptedHost::showMessage(text);
        if (!realMessageBoxes)
            return;
        // Queued before information(), which blocks in its own loop; the timer fires inside that
        // loop and presses OK on the box that is then modal.
        QTimer::singleShot(0, [] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
                box->button(QMessageBox::Ok)->click();
            else
                ADD_FAILURE() << "no message box";
        });
        QMessageBox::information(QApplication::activeWindow(), QString(), text);
    }

    // Counts the showing before anything can fail, so plantillasShown also counts a showing with
    // no script left.
    void askFrames(PlantillasLogic& logic) override {
        ++plantillasShown;
        if (scripts.empty()) {
            ADD_FAILURE() << "dialog shown once more than scripted";
            throw RunError("sin respuesta");
        }
        Script script = scripts.front();
        scripts.pop_front();
        // A new dialog for each showing over the same logic, so selectionAtStart shows whether an
        // earlier showing's choice carries over.
        TPlantillas dlg(logic);
        // Using dlg as the context ties the call to the dialog; the lambda captures by reference
        // because dlg outlives exec().
        QTimer::singleShot(0, &dlg, [&] {
            selectionAtStart << selectedRows(dlg.findChild<QListWidget*>("ListaMarcos"));
            script(dlg);
            // A script that leaves the dialog open would block exec() forever; accepting it keeps
            // the test from hanging after reporting the fault.
            if (dlg.isVisible()) {
                ADD_FAILURE() << "script left the dialog open";
                dlg.accept();
            }
        });
        dlg.exec();
        // Read only after exec() returns, when the logic holds the final answer of this showing.
        results << logic.resultado;
    }
};

class PlantillasDialog : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DialogHost host;
    bool repeated = false; // the step had to show its dialog again
    exchange::Document doc = document(threeFrames());

    // The host is passed for both of the context's host roles; repeated is copied out because ctx
    // lives only for this call.
    QList<Row> runStep() {
        ImportContext ctx{doc, host, host, dir.path(), QString()};
        CrearDiasHoras(ctx);
        repeated = ctx.dialogRepeated;
        return readRows(dir.path(), "DIASHORAST");
    }
};

// Checks the dialog as first shown, before any click: texts, fonts, window buttons and which frame
// is in focus.
TEST_F(PlantillasDialog, ShowsItsControls) {
    PlantillasLogic logic(host, doc);
    TPlantillas dlg(logic);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));

    EXPECT_EQ(dlg.windowTitle(), "Planillas, Marcos o Jornadas Horarias");
    EXPECT_EQ(dlg.property("helpContext").toInt(), 3);
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    const struct {
        const char* name;
        QString text;
    } labels[] = {
        {"LabelPlantillas",
         "Seleccione 1, o los 2 Marcos Horarios que quiere aplicar a su Horario en Tempolan."},
        {"LabelSelec", QStringLiteral("Para seleccionar mas de un Marco Horario, mantenga (Ctrl) "
                                      "pulsado y seleccione cada marco con 1 click del botón "
                                      "izquierdo del ratón. Con el teclado: las flechas mueven el "
                                      "cursor y la barra espaciadora marca o desmarca el marco "
                                      "del cursor.")},
        {"LabelMarcos", "MARCOS"},
        {"LabelNombre", QStringLiteral("Mañana")},
        {"LabelPlanFec1", "Desde 01/09"},
        {"LabelPlanFec2", "Hasta 30/06"},
        {"Label1", "HORAS"},
    };
    for (const auto& l : labels) {
        const auto* label = dlg.findChild<QLabel*>(l.name);
        ASSERT_NE(label, nullptr) << l.name;
        EXPECT_EQ(label->text(), l.text) << l.name;
        EXPECT_TRUE(label->isVisible()) << l.name;
    }
    const auto* selec = dlg.findChild<QLabel*>("LabelSelec");
    EXPECT_EQ(selec->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(selec->font().bold() && selec->font().italic());
    const auto* nombre = dlg.findChild<QLabel*>("LabelNombre");
    EXPECT_TRUE(nombre->font().bold() && nombre->font().underline());

    const auto* marcos = dlg.findChild<QListWidget*>("ListaMarcos");
    ASSERT_NE(marcos, nullptr);
    EXPECT_EQ(marcos->selectionMode(), QAbstractItemView::MultiSelection);
    // Each code with its frame's name beside it.
    EXPECT_EQ(texts(marcos),
              QStringList({QStringLiteral("MAN — Mañana"), "TAR — Tarde", "NOCHE-LARGO2 — Noche"}));
    // Nothing is chosen at first, although the labels already describe row 0.
    EXPECT_TRUE(selectedRows(marcos).isEmpty());
    const auto* horas = dlg.findChild<QListWidget*>("ListaHoras");
    ASSERT_NE(horas, nullptr);
    // Only the focused frame's slots are listed: MAN's slots 1 and 3, not TAR's or the night
    // frame's.
    EXPECT_EQ(texts(horas),
              QStringList({QStringLiteral("1ª mañana"), QStringLiteral("2ª mañana")}));

    // The frame in focus is the logic's to keep, not a hidden widget's.
    EXPECT_EQ(dlg.findChild<QComboBox*>(), nullptr);
    EXPECT_EQ(logic.focusRow(), 0);

    const auto* button = dlg.findChild<QPushButton*>("BotonContinuar");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Continuar");
    EXPECT_EQ(button->property("helpContext").toInt(), 3);
    dlg.done(QDialog::Rejected);
}

// Focus and selection are kept apart: the labels and ListaHoras follow the last row clicked, even
// when that click removes it from the selection.
TEST_F(PlantillasDialog, CtrlClickDeselectingStillMovesTheFocus) {
    PlantillasLogic logic(host, doc);
    TPlantillas dlg(logic);
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    auto* marcos = dlg.findChild<QListWidget*>("ListaMarcos");
    auto* nombre = dlg.findChild<QLabel*>("LabelNombre");
    auto* horas = dlg.findChild<QListWidget*>("ListaHoras");

    click(dlg, 1);
    EXPECT_EQ(nombre->text(), "Tarde");
    click(dlg, 2, Qt::ControlModifier);
    EXPECT_EQ(selectedRows(marcos), QList<int>({1, 2}));
    EXPECT_EQ(nombre->text(), "Noche");
    EXPECT_EQ(texts(horas), QStringList({QStringLiteral("1ª noche")}));

    click(dlg, 1, Qt::ControlModifier); // deselects TAR, which still takes the focus
    EXPECT_EQ(selectedRows(marcos), QList<int>({2}));
    EXPECT_EQ(logic.selectedRows(), QList<int>({2}));
    // Focus on row 1 while the selection holds only row 2.
    EXPECT_EQ(logic.focusRow(), 1);
    EXPECT_EQ(nombre->text(), "Tarde");
    EXPECT_EQ(dlg.findChild<QLabel*>("LabelPlanFec1")->text(), "t1");
    EXPECT_EQ(texts(horas), QStringList({QStringLiteral("1ª tarde")}));

    click(dlg, 0); // without Ctrl too, a click adds a frame
    EXPECT_EQ(logic.selectedRows(), QList<int>({0, 2}));
    EXPECT_EQ(nombre->text(), QStringLiteral("Mañana"));
    // The chosen frames carry a tick.
    for (int row = 0; row < marcos->count(); ++row)
        EXPECT_EQ(marcos->item(row)->checkState(), row == 1 ? Qt::Unchecked : Qt::Checked) << row;
    dlg.done(QDialog::Rejected);
}

// The night frame is clicked first, yet resultado lists frames in row order, so MAN comes first.
TEST_F(PlantillasDialog, LowerEntryClickedFirstStillComesSecond) {
    host.scripts.push_back([](TPlantillas& dlg) {
        click(dlg, 2);
        click(dlg, 0, Qt::ControlModifier);
        continuar(dlg);
    });
    const QList<Row> rows = runStep();
    EXPECT_EQ(host.plantillasShown, 1);
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_FALSE(repeated);
    // The 3-character code comes back padded, the 12-character one cut to 10.
    EXPECT_EQ(host.results, QStringList({"MAN       NOCHE-LARG"}));
    // The first three rows are MAN's two slots, then the night frame's, with the code cut to 10 as
    // in resultado.
    EXPECT_EQ(column(rows, "MARCOXML").mid(0, 3), QStringList({"MAN", "MAN", "NOCHE-LARG"}));
}

// Choosing three frames is refused with kTooMany and the dialog is shown again with nothing
// selected.
TEST_F(PlantillasDialog, ThreeSelectedShowsTheFirstMessageAndANewDialog) {
    host.scripts.push_back([](TPlantillas& dlg) {
        click(dlg, 0);
        click(dlg, 1, Qt::ControlModifier);
        click(dlg, 2, Qt::ControlModifier);
        continuar(dlg);
    });
    host.scripts.push_back([](TPlantillas& dlg) {
        click(dlg, 1);
        continuar(dlg);
    });
    const QList<Row> rows = runStep();
    EXPECT_EQ(host.plantillasShown, 2);
    EXPECT_EQ(host.messages, QStringList({kTooMany}));
    EXPECT_EQ(host.results, QStringList({"MAN       TAR       NOCHE-LARG", "TAR       "}));
    EXPECT_EQ(host.selectionAtStart, QList<QList<int>>({{}, {}}));
    EXPECT_TRUE(repeated);
    // Each of the seven rows carries "2", the code of TAR's only slot, so only the second
    // showing's answer reached the table.
    EXPECT_EQ(column(rows, "CODDIHO"), QStringList(7, "2"));
}

// Real message boxes here, so the question of activation between the closing dialog and the box is
// exercised.
TEST_F(PlantillasDialog, MessageBoxOverTheClosingDialog) {
    // The message box takes the activation from the closing dialog and gives it back;
    // the choice made before stays the dialog's answer.
    host.realMessageBoxes = true;
    host.scripts.push_back([](TPlantillas& dlg) {
        click(dlg, 0);
        click(dlg, 1, Qt::ControlModifier);
        click(dlg, 2, Qt::ControlModifier);
        continuar(dlg);
    });
    host.scripts.push_back([](TPlantillas& dlg) {
        click(dlg, 2);
        continuar(dlg);
    });
    const QList<Row> rows = runStep();
    EXPECT_EQ(host.messages, QStringList({kTooMany}));
    EXPECT_EQ(host.results, QStringList({"MAN       TAR       NOCHE-LARG", "NOCHE-LARG"}));
    // "4" is the code of the night frame's only slot, the one chosen in the second showing.
    EXPECT_EQ(column(rows, "CODDIHO"), QStringList(7, "4"));
}

// Two empty answers in a row each give kNone and a new showing; the third answer is accepted.
TEST_F(PlantillasDialog, NothingSelectedShowsTheSecondMessage) {
    host.scripts.push_back([](TPlantillas& dlg) { continuar(dlg); });
    host.scripts.push_back([](TPlantillas& dlg) {
        click(dlg, 1);
        click(dlg, 1, Qt::ControlModifier); // selected, then deselected again
        continuar(dlg);
    });
    host.scripts.push_back([](TPlantillas& dlg) {
        click(dlg, 0);
        continuar(dlg);
    });
    const QList<Row> rows = runStep();
    EXPECT_EQ(host.plantillasShown, 3);
    EXPECT_EQ(host.messages, QStringList({kNone, kNone}));
    EXPECT_TRUE(repeated);
    // MAN has two slots and each slot gives seven rows, as in the single-slot cases above: 2 × 7 =
    // 14.
    EXPECT_EQ(rows.size(), 14);
}

// To whatever has the focus, as the keyboard does.
void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Falls back to the active modal widget when no widget has the focus, so keys still reach a
    // freshly shown box.
    QWidget* to = QApplication::focusWidget();
    QTest::keyClick(to ? to : QApplication::activeModalWidget(), k, mods);
}

// The keyboard alone: the arrows move the cursor without choosing, Space marks and unmarks
// the frame under it, Enter is Continuar; the dates say what they are.
TEST_F(PlantillasDialog, SpaceTogglesTheFrameUnderTheCursorAndTheArrowsChooseNothing) {
    // Trace of the keys: Down twice puts the cursor on row 2 and Space selects it; Up to row 1,
    // Space on and off; Up to row 0, Space selects, leaving rows 0 and 2.
    PlantillasLogic logic(host, doc);
    TPlantillas dlg(logic);
    dlg.show();
    // The window must be active for keys sent to the focus widget to reach the list.
    dlg.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
    auto* marcos = dlg.findChild<QListWidget*>("ListaMarcos");
    marcos->setFocus();
    EXPECT_EQ(dlg.findChild<QLabel*>("LabelInicio")->text(), "Inicio:");
    EXPECT_EQ(dlg.findChild<QLabel*>("LabelFin")->text(), "Fin:");
    key(Qt::Key_Down);
    key(Qt::Key_Down);
    EXPECT_TRUE(selectedRows(marcos).isEmpty()) << "the arrows chose a frame";
    key(Qt::Key_Space);
    EXPECT_EQ(selectedRows(marcos), QList<int>({2}));
    EXPECT_EQ(marcos->item(2)->checkState(), Qt::Checked);
    key(Qt::Key_Up);
    key(Qt::Key_Space);
    key(Qt::Key_Space); // and off again
    key(Qt::Key_Up);
    key(Qt::Key_Space);
    EXPECT_EQ(logic.selectedRows(), QList<int>({0, 2}));
    EXPECT_EQ(marcos->item(1)->checkState(), Qt::Unchecked);
    key(Qt::Key_Return);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_TRUE(logic.resultMH);
    // Rows 0 and 2 in order, each code padded or cut to 10 characters.
    EXPECT_EQ(logic.resultado, QStringLiteral("MAN       NOCHE-LARG"));
}

// Answers the question about leaving from the keyboard once it shows: Tab until `button`
// has the focus (nothing when null), then `finish`.
void answerLeaving(const char* button, Qt::Key finish) {
    // Queued before the action that opens the question, so it runs inside the question's modal
    // loop.
    QTimer::singleShot(0, [button, finish] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no question";
            return;
        }
        box->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(box));
        EXPECT_EQ(box->text(), PlantillasLogic::kLeaveText);
        if (button) {
            QWidget* target = box->findChild<QPushButton*>(QLatin1String(button));
            // At most six Tabs, so a button that never takes the focus cannot loop forever; the
            // check below reports it.
            for (int i = 0; i < 6 && QApplication::focusWidget() != target; ++i)
                key(Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), target);
        }
        key(finish);
    });
}

// Escape or the close box ask whether to leave the import; only choosing to leave leaves,
// and the step then reports the way out. The keyboard works on every button.
TEST_F(PlantillasDialog, TheWayOutAsksAndOnlyAChosenLeaveLeaves) {
    // Only pressing Enter on BotonSalir leaves; Escape in the question and Enter on its default
    // button both keep the dialog open.
    const struct Case {
        const char* name;
        bool closeBox;      // the close box rather than Escape
        const char* button; // where Tab takes the focus in the question; null: the default
        Qt::Key finish;
        bool leaves;
    } cases[] = {
        {"Escape, Escape", false, nullptr, Qt::Key_Escape, false},
        {"Escape, Enter", false, nullptr, Qt::Key_Return, false},
        {"Escape, Enter on Seguir", false, "BotonSeguir", Qt::Key_Return, false},
        {"Escape, Enter on Salir", false, "BotonSalir", Qt::Key_Return, true},
        {"close box, Enter on Salir", true, "BotonSalir", Qt::Key_Enter, true},
        {"close box, Escape", true, nullptr, Qt::Key_Escape, false},
    };
    // A fresh host and folder for each case, so no case sees another's scripts, messages or
    // tables.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogHost dialogs;
        QTemporaryDir folder;
        // c is captured by reference; it stays valid because the cases array outlives the loop.
        dialogs.scripts.push_back([&c](TPlantillas& dlg) {
            // The answer must be queued first: closing or Escape opens the question, which blocks
            // until answered.
            answerLeaving(c.button, c.finish);
            if (c.closeBox)
                dlg.close();
            else
                key(Qt::Key_Escape);
            EXPECT_EQ(dlg.isVisible(), !c.leaves);
            // If the dialog stayed, the keyboard picks the last frame and presses Continuar so the
            // step can finish.
            if (dlg.isVisible()) {
                // Still choosing, from the keyboard: the last frame, then Continuar.
                dlg.activateWindow();
                EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
                dlg.findChild<QListWidget*>("ListaMarcos")->setFocus();
                key(Qt::Key_End);
                key(Qt::Key_Space);
                key(Qt::Key_Return);
            }
        });
        ImportContext ctx{doc, dialogs, dialogs, folder.path(), QString()};
        // CrearDiasHoras returns true only when the user chose to leave.
        EXPECT_EQ(CrearDiasHoras(ctx), c.leaves);
        EXPECT_EQ(dialogs.plantillasShown, 1);
        EXPECT_TRUE(dialogs.messages.isEmpty());
        // Leaving writes no rows; staying writes seven, one per row of the night frame's single
        // slot.
        EXPECT_EQ(readRows(folder.path(), "DIASHORAST").size(), c.leaves ? 0 : 7);
    }
}

} // namespace
