/*
 * Asks the user to confirm undoing the last import. A bold label shows what UndoLogic says will
 * come back, a read-only list shows the table changes it reports, and two buttons finish the
 * dialog: Undo accepts it and Cancel rejects it. All texts are read from the logic object once, in
 * the constructor. The first time the dialog is shown, it sizes and places itself and puts focus
 * on Cancel.
 */
#include "app/Deshacer.h"

#include "import/UndoLogic.h"
#include "import/dialogs/Placement.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

TDeshacer::TDeshacer(const UndoLogic& logic, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Deshacer"));
    setWindowTitle(UndoLogic::kTitle);
    // With CustomizeWindowHint, only the listed hints apply: a title bar and a close button, with
    // no minimize, maximize or help buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);

    auto* outer = new QVBoxLayout(this);
    auto* intro = new QLabel(logic.whatComesBack(), this);
    intro->setObjectName(QStringLiteral("LabelDeshacer"));
    intro->setWordWrap(true);
    QFont bold = intro->font();
    bold.setBold(true);
    intro->setFont(bold);
    outer->addWidget(intro);

    const QStringList lines = logic.changes();
    auto* text = new QTextBrowser(this);
    text->setObjectName(QStringLiteral("TextoDeshacer"));
    QString html = QStringLiteral("<p>%1</p><ul>")
                       .arg(QStringLiteral("Lo que cambiaría (filas ahora → después):"));
    // Each change is trimmed and HTML-escaped, so a name holding < or & shows literally instead of
    // being read as markup.
    for (const QString& l : lines)
        html += QStringLiteral("<li>%1</li>").arg(l.trimmed().toHtmlEscaped());
    // An empty change list still gets one item, so the list never appears blank.
    if (lines.isEmpty())
        html += QStringLiteral("<li>ninguna tabla cambia</li>");
    html += QStringLiteral("</ul><p>%1</p>")
                .arg(QStringLiteral("Las tablas de ahora se guardan a su vez: si se arrepiente, "
                                    "vuelva a pulsar «Deshacer la última importación»."));
    text->setHtml(html);
    text->setTabChangesFocus(true);
    text->setAccessibleName(UndoLogic::kTitle);
    outer->addWidget(text, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    undoButton_ = new QPushButton(UndoLogic::kUndoButton, this);
    undoButton_->setObjectName(QStringLiteral("BotonDeshacer"));
    cancelButton_ = new QPushButton(UndoLogic::kCancelButton, this);
    cancelButton_->setObjectName(QStringLiteral("BotonCancelar"));
    // Cancel is the default button, so pressing Enter without choosing rejects the dialog and
    // nothing is undone.
    cancelButton_->setDefault(true);
    connect(undoButton_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelButton_, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(undoButton_);
    buttons->addWidget(cancelButton_);
    outer->addLayout(buttons);

    // findChildren searches recursively, so help context 8 reaches every widget that exists at
    // this point; a widget added later would not carry it.
    setProperty("helpContext", 8);
    for (QWidget* w : findChildren<QWidget*>())
        w->setProperty("helpContext", 8);
}

void TDeshacer::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // showEvent runs on every show, so placement happens only on the first one; a window the user
    // has moved or resized is not reset when it is shown again.
    if (placed_)
        return;
    placed_ = true;
    // Room for the text where there is.
    const QFontMetrics fm(font());
    // The size asked for is 80 average characters wide and 22 lines tall: with 7-pixel characters
    // and 16-pixel lines, that is 560×352.
    placeOnScreen(*this, QSize(fm.averageCharWidth() * 80, fm.height() * 22));
    // Focus goes to Cancel after showing, matching the default button.
    cancelButton_->setFocus(Qt::OtherFocusReason);
}
