/*
 * Shows what the import is about to change as headed HTML lists built from the review logic's
 * lines, and lets the user replace or cancel. Both buttons, Escape and the close box go through
 * accept or reject, which tell the logic to replace or cancel before the dialog closes. When the
 * logic has a report, a warnings section and a button are added; the button writes the report and
 * opens it with the desktop's default handler, or explains where it is.
 */
#include "import/dialogs/Revision.h"

#include "import/ReviewLogic.h"
#include "import/dialogs/Placement.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace {

QString escaped(const QString& line) {
    return line.toHtmlEscaped();
}

// One section: a heading and its lines, or nothing when it has none.
QString section(const QString& heading, const QStringList& lines) {
    // An empty list yields an empty string, so a section with nothing to show leaves no heading
    // behind.
    if (lines.isEmpty())
        return {};
    QString html = QStringLiteral("<h3>%1</h3><ul>").arg(escaped(heading));
    for (const QString& l : lines)
        html += QStringLiteral("<li>%1</li>").arg(escaped(l.trimmed()));
    return html + QStringLiteral("</ul>");
}

} // namespace

TRevision::TRevision(ReviewLogic& logic, QWidget* parent) : QDialog(parent), logic_(logic) {
    setObjectName(QStringLiteral("Revision"));
    setWindowTitle(ReviewLogic::kTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setProperty("helpContext", 7);

    auto* outer = new QVBoxLayout(this);
    auto* intro = new QLabel(logic_.intro(), this);
    intro->setObjectName(QStringLiteral("LabelRevision"));
    intro->setWordWrap(true);
    outer->addWidget(intro);

    QString html =
        section(QStringLiteral("Tablas de trabajo (filas ahora → después)"), logic_.tableLines()) +
        section(QStringLiteral("Profesores, grupos, aulas y materias"), logic_.nameLines()) +
        section(QStringLiteral("Ofertas de curso, con su nivel y curso"), logic_.offeringLines());
    // The warnings section takes its heading from the logic; it is escaped like the fixed
    // headings.
    if (logic_.hasReport())
        html += section(logic_.warnings(), logic_.causeLines());
    text_ = new QTextBrowser(this);
    text_->setObjectName(QStringLiteral("TextoRevision"));
    text_->setHtml(html);
    // Clicks on links never navigate the browser away from the review.
    text_->setOpenLinks(false);
    // Tab moves on to the buttons; the arrows and page keys scroll while it has the focus.
    text_->setTabChangesFocus(true);
    text_->setAccessibleName(ReviewLogic::kTitle);
    outer->addWidget(text_, 1);

    auto* buttons = new QHBoxLayout;
    if (logic_.hasReport()) {
        reportButton_ = new QPushButton(QStringLiteral("&Abrir el informe"), this);
        reportButton_->setObjectName(QStringLiteral("BotonAbrirInforme"));
        connect(reportButton_, &QPushButton::clicked, this, &TRevision::openReport);
        buttons->addWidget(reportButton_);
    }
    buttons->addStretch(1);
    replaceButton_ = new QPushButton(ReviewLogic::kReplaceButton, this);
    replaceButton_->setObjectName(QStringLiteral("BotonSustituir"));
    replaceButton_->setDefault(true);
    cancelButton_ = new QPushButton(ReviewLogic::kCancelButton, this);
    cancelButton_->setObjectName(QStringLiteral("BotonCancelar"));
    connect(replaceButton_, &QPushButton::clicked, this, &TRevision::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &TRevision::reject);
    buttons->addWidget(replaceButton_);
    buttons->addWidget(cancelButton_);
    outer->addLayout(buttons);
    // This runs after every child exists, so each label, button and the text browser carries the
    // dialog's help context 7.
    for (QWidget* w : findChildren<QWidget*>())
        w->setProperty("helpContext", 7);
}

void TRevision::accept() {
    logic_.replace();
    QDialog::accept();
}

void TRevision::reject() {
    // The close box and Escape also arrive here, so every way out without replacing tells the
    // logic to cancel.
    logic_.cancel();
    QDialog::reject();
}

void TRevision::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Placement happens on the first show only, so a later show keeps the size and position the
    // user left.
    if (placed_)
        return;
    placed_ = true;
    // Room for the text where there is.
    const QFontMetrics fm(font());
    // About 90 average characters by 30 lines: with a 7-pixel character and a 16-pixel line this
    // asks for 630×480, which placeOnScreen then grows or caps.
    placeOnScreen(*this, QSize(fm.averageCharWidth() * 90, fm.height() * 30));
    replaceButton_->setFocus(Qt::OtherFocusReason);
}

void TRevision::openReport() {
    const QString path = logic_.writeReport();
    // An empty path means writing failed, and openUrl returns false when nothing could open the
    // file; both cases fall through to the message.
    if (!path.isEmpty() && QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return;
    QMessageBox none(QMessageBox::Information, windowTitle(),
                     path.isEmpty()
                         ? QStringLiteral("No se ha podido escribir el informe junto al documento.")
                         : QStringLiteral("No se ha podido abrir el informe. Está en:\n%1\nSe "
                                          "abre con el Bloc de notas o cualquier editor de texto.")
                               .arg(QDir::toNativeSeparators(path)),
                     QMessageBox::Ok, this);
    none.exec();
}
