/*
 * Shows the runs' questions and messages as modal Qt boxes and dialogs, and keeps the pointer
 * right while they wait. setBusy counts nested busy periods in busy_, pushing a wait cursor for
 * each one. Every box builds a NormalCursor from that count so that an arrow shows over the wait
 * cursor until the box closes. Two pieces of state are used once and then cleared with
 * std::exchange: detail_, set by setMessageDetail and placed under the next box's text by
 * addDetail, and reportPath_, set by runReported and offered as a button by the next showMessage.
 * dialogParent gives no parent when the main window is embedded.
 */
#include "app/QtRunHost.h"

#include "app/MainForm.h"
#include "import/CursosLogic.h"
#include "import/ReviewLogic.h"
#include "import/dialogs/Cursos.h"
#include "import/dialogs/Plantihoras.h"
#include "import/dialogs/Revision.h"
#include "run/RunReport.h"
#include "tables/Folders.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

// While a box or dialog waits for the user, the pointer must not show the hourglass.
class NormalCursor {
public:
    // Qt's override cursors form a stack. Pushing the arrow only when a wait cursor is already on
    // it means that popping it in the destructor brings the wait cursor back.
    explicit NormalCursor(int busy) : active_(busy > 0) {
        if (active_)
            QApplication::setOverrideCursor(Qt::ArrowCursor);
    }
    ~NormalCursor() {
        if (active_)
            QApplication::restoreOverrideCursor();
    }
    // A copy would pop the override cursor a second time.
    NormalCursor(const NormalCursor&) = delete;
    NormalCursor& operator=(const NormalCursor&) = delete;

private:
    // The count is read once, so the destructor pops only what the constructor pushed, even if
    // setBusy runs while the box is open.
    bool active_;
};

// The chooser's dates as a Spanish office reads them, whatever the system's regional
// settings: day, month, year.
class SpanishDates : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex& index, int role) const override {
        // Column 3 of QFileSystemModel is the modification date. Every other column and role, and
        // any source that is not a QFileSystemModel, goes through unchanged.
        if (role == Qt::DisplayRole && index.column() == 3) {
            if (const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel()))
                return QLocale(QLocale::Spanish, QLocale::Spain)
                    .toString(files->lastModified(mapToSource(index)),
                              QStringLiteral("dd/MM/yyyy HH:mm"));
        }
        return QIdentityProxyModel::data(index, role);
    }
};

// Inside the screen, however large the fonts: the side list of places goes first when
// room is short, then every column and button stays within reach.
void fitChooser(QFileDialog& dialog) {
    const QScreen* s = dialog.screen();
    if (!s)
        return;
    // Room is the screen's available area less a fixed margin, so the dialog's frame also fits.
    const QSize room = s->availableGeometry().size() - QSize(16, 40);
    // If no child has that name, this step is skipped. The same holds for "treeView" below.
    if (auto* sidebar = dialog.findChild<QWidget*>(QStringLiteral("sidebar"));
        sidebar && dialog.sizeHint().width() > room.width())
        sidebar->hide();
    // Caps minimum widths at half the room. With a room 1000 wide, a widget that asks for 700 gets
    // 500.
    for (QWidget* w : dialog.findChildren<QWidget*>())
        if (w->minimumWidth() > room.width() / 2)
            w->setMinimumWidth(room.width() / 2);
    if (auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        tree->setMinimumSize(60, 40);
        tree->header()->setStretchLastSection(false);
        // Columns are sized to their contents and the last one no longer stretches, so the date
        // column is shown in full.
        tree->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    }
    // Suppose the size hint is 500x300 and the room is 1264x700. The dialog gets expanded to
    // 640x420, and bounding it by the room leaves 640x420.
    dialog.setMinimumSize(dialog.minimumSizeHint().boundedTo(room));
    dialog.resize(dialog.sizeHint().expandedTo(QSize(640, 420)).boundedTo(room));
}

// Only a default: a dialog that set its own helpContext keeps it.
void setDefaultHelpContext(QWidget& dialog, int context) {
    if (!dialog.property("helpContext").isValid())
        dialog.setProperty("helpContext", context);
}

} // namespace

QString messageTitle() {
    return QCoreApplication::applicationName();
}

// The caller owns the returned dialog. Because the mode is AnyFile, a typed name is accepted even
// if the file does not exist, and "xml" is appended when the name has no suffix. The proxy model
// is parented to the dialog, so it is deleted with it.
QFileDialog* createOpenDialogXML(QWidget* parent, const QString& workDir) {
    auto* dialog =
        new QFileDialog(parent, QStringLiteral("Seleccione el Archivo XML obtenido de VELTRA"),
                        QDir(workDir).filePath(QStringLiteral("veltra")), QStringLiteral("*.xml"));
    dialog->setObjectName(QStringLiteral("OpenDialogXML"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("xml"));
    dialog->setProxyModel(new SpanishDates(dialog));
    fitChooser(*dialog);
    return dialog;
}

QtRunHost::QtRunHost(TMForm& mainWindow) : main_(mainWindow) {}

// Inside Tempolan's window the main window is not a top-level window of its own, and a
// dialog cannot be transient for it: the dialogs then stand alone.
QWidget* QtRunHost::dialogParent() const {
    return main_.state().embedded ? nullptr : &main_;
}

// The dialog is deleted through unique_ptr even though it may have a parent, so it is gone before
// the repaint. Cancelling, or accepting with nothing selected, gives nullopt. Otherwise the
// selection is returned as an absolute path.
std::optional<QString> QtRunHost::chooseDocument() {
    NormalCursor normal(busy_);
    std::unique_ptr<QFileDialog> dialog(
        createOpenDialogXML(dialogParent(), tables::workingFolder()));
    const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
    const QString path = chosen ? dialog->selectedFiles().constFirst() : QString();
    // The chooser goes now, and the window is painted again where it was, before a long
    // load keeps the event loop away.
    dialog.reset();
    main_.repaintNow();
    if (!chosen)
        return std::nullopt;
    return QFileInfo(path).absoluteFilePath();
}

// The report path is taken and cleared whether or not this box uses it, so the offer shows up at
// most in the first message after runReported. It appears only if the file still exists. Ok stays
// the default button, so Enter never opens the report.
void QtRunHost::showMessage(const QString& text) {
    NormalCursor normal(busy_);
    QMessageBox box(QMessageBox::NoIcon, messageTitle(), text, QMessageBox::Ok, dialogParent());
    addDetail(box);
    // The completion message of a run that wrote a report offers to open it.
    QPushButton* open = nullptr;
    const QString report = std::exchange(reportPath_, QString());
    if (!report.isEmpty() && QFileInfo(report).isFile()) {
        open = box.addButton(QStringLiteral("&Abrir el informe"), QMessageBox::ActionRole);
        open->setObjectName(QStringLiteral("BotonAbrirInforme"));
        box.setDefaultButton(QMessageBox::Ok);
    }
    box.exec();
    // When the system cannot open the report, a second box gives its path in native separators.
    if (open && box.clickedButton() == open &&
        !QDesktopServices::openUrl(QUrl::fromLocalFile(report))) {
        QMessageBox none(QMessageBox::Information, messageTitle(),
                         QStringLiteral("No se ha podido abrir el informe. Está en:\n%1\nSe "
                                        "abre con el Bloc de notas o cualquier editor de texto.")
                             .arg(QDir::toNativeSeparators(report)),
                         QMessageBox::Ok, dialogParent());
        none.exec();
    }
}

// True only for Ok. Escape and the close box count as Cancel.
bool QtRunHost::askOkCancel(const QString& caption, const QString& text) {
    NormalCursor normal(busy_);
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok | QMessageBox::Cancel,
                    dialogParent());
    box.setDefaultButton(QMessageBox::Ok);
    addDetail(box);
    return box.exec() == QMessageBox::Ok;
}

bool QtRunHost::askKeepOrDrop(const QString& caption, const QString& text, const QString& keep,
                              const QString& drop) {
    NormalCursor normal(busy_);
    QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::NoButton, dialogParent());
    QPushButton* keepButton = box.addButton(keep, QMessageBox::AcceptRole);
    QPushButton* dropButton = box.addButton(drop, QMessageBox::DestructiveRole);
    keepButton->setObjectName(QStringLiteral("BotonConservar"));
    dropButton->setObjectName(QStringLiteral("BotonDescartar"));
    // Escape and the close box give the answer that loses nothing.
    box.setDefaultButton(keepButton);
    box.setEscapeButton(keepButton);
    addDetail(box);
    box.exec();
    // Compares against the drop button rather than the keep button, so Escape, the close box and
    // keep all return true.
    return box.clickedButton() != dropButton;
}

void QtRunHost::reportError(const QString& text) {
    NormalCursor normal(busy_);
    QMessageBox box(QMessageBox::Critical, messageTitle(), text, QMessageBox::Ok, dialogParent());
    addDetail(box);
    box.exec();
}

// Each true pushes one wait cursor. Each false pops one only while the count is positive, so extra
// false calls are ignored. For example, true, true, false leaves busy_ at 1 and the wait cursor
// still showing.
void QtRunHost::setBusy(bool busy) {
    if (busy) {
        ++busy_;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    } else if (busy_ > 0) {
        --busy_;
        QApplication::restoreOverrideCursor();
    }
}

bool QtRunHost::recoverSavedCodes() {
    return askKeepOrDrop(CursosLogic::kRecoveryCaption, CursosLogic::kRecoveryText,
                         CursosLogic::kRecoverButton, CursosLogic::kNoRecoverButton);
}

void QtRunHost::askCourseCodes(CursosLogic& logic) {
    NormalCursor normal(busy_);
    TControlCursos dlg(logic, dialogParent());
    // The context number is a default that the dialog's own setting overrides.
    setDefaultHelpContext(dlg, 1);
    dlg.exec();
}

void QtRunHost::askFrames(PlantillasLogic& logic) {
    NormalCursor normal(busy_);
    TPlantillas dlg(logic, dialogParent());
    setDefaultHelpContext(dlg, 3);
    dlg.exec();
}

// The answer comes from logic.accepted, which the review dialog sets. The window is repainted
// before the run goes on.
bool QtRunHost::acceptChanges(const ImportChanges& changes) {
    NormalCursor normal(busy_);
    ReviewLogic logic(changes);
    TRevision dlg(logic, dialogParent());
    dlg.exec();
    main_.repaintNow();
    return logic.accepted;
}

void QtRunHost::closeMainWindow() {
    main_.close();
}

void QtRunHost::disableRunButtons() {
    main_.disableRunButtons();
}

void QtRunHost::stepStarted(int index, int count, const QString& label) {
    // Index counts from zero but is shown from one. Index 0 of 9 with label "Cursos" reads "Paso 1
    // de 9: Cursos".
    main_.showProgress(QStringLiteral("Paso %1 de %2: %3").arg(index + 1).arg(count).arg(label));
}

// The step's folder is ignored. The window is only kept painted between steps.
void QtRunHost::stepFinished(int index, const QString&) {
    (void)index;
    main_.keepPainted();
}

// The detail is kept until the next box takes it through addDetail.
void QtRunHost::setMessageDetail(const QString& detail) {
    detail_ = detail;
}

// With an empty sentence no report is offered, and any path left from before is cleared.
void QtRunHost::runReported(const run::RunReport& report, const QString& sentence) {
    reportPath_ = sentence.isEmpty() ? QString() : report.textPath();
}

namespace {

// "C:\…", "\\server\…" or "/…": a line that is a path and nothing else.
bool isPathLine(const QString& line) {
    // Only the start of the line is checked: a drive letter with a slash or backslash, a double
    // backslash, or a slash, followed by a non-space. "C:\datos" and "/tmp/x" match, but a lone
    // "/" does not.
    static const QRegularExpression path(QStringLiteral(R"re(^([A-Za-z]:[\\/]|\\\\|/)\S)re"));
    return path.match(line).hasMatch();
}

} // namespace

// Does nothing when no detail is pending. Otherwise the detail is consumed, so it appears under
// one box only.
void QtRunHost::addDetail(QMessageBox& box) {
    if (detail_.isEmpty())
        return;
    const QString detail = std::exchange(detail_, QString());
    const QStringList lines = detail.split(u'\n');
    if (std::none_of(lines.begin(), lines.end(), isPathLine)) {
        box.setInformativeText(detail);
        return;
    }
    // A path stays whole on a line of its own: as plain text a narrow box broke it after
    // "C:". Each line is a paragraph; the path's may not wrap.
    QString html;
    // Every line is HTML-escaped into a paragraph with no margin. The detail
    // "Archivo:\nC:\datos\a.xml" becomes two paragraphs, and only the second has white-space:pre.
    for (const QString& line : lines)
        html += (isPathLine(line) ? QStringLiteral("<p style=\"margin:0; white-space:pre\">%1</p>")
                                  : QStringLiteral("<p style=\"margin:0\">%1</p>"))
                    .arg(line.toHtmlEscaped());
    box.setInformativeText(html);
}
