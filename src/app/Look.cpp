#include "app/Look.h"

#include "app/LookNative.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>

namespace {

// Whether the font database draws `family` as itself: an alias may be listed and still be
// drawn with another family.
bool drawnAsItself(const QString& family) {
    if (family.isEmpty() || !QFontDatabase::hasFamily(family))
        return false;
    QFont font;
    font.setFamily(family);
    return QFontInfo(font).family().compare(family, Qt::CaseInsensitive) == 0;
}

// The system's dialog font where the font database has it; else the first sans-serif it
// has. A family the database lacks is drawn with whatever it lists first, which under Wine
// was a mathematical serif that dropped accents from bold capitals. The fonts the platform
// gives some kinds of widget (lists, grids, headers, menus) are mended the same way.
void useSystemDialogFont(QApplication& app) {
    const look::native::DialogFont wanted = look::native::systemDialogFont();
    if (wanted.family.isEmpty())
        return;
    QString family;
    for (const QString& candidate :
         {wanted.family, QStringLiteral("Segoe UI"), QStringLiteral("Tahoma"),
          QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
          QStringLiteral("DejaVu Sans"), QStringLiteral("Liberation Sans")}) {
        if (drawnAsItself(candidate)) {
            family = candidate;
            break;
        }
    }
    if (family.isEmpty())
        return;
    // The application's font first: setting it forgets the fonts of the kinds of widget.
    QFont font = QApplication::font();
    font.setFamily(family);
    if (wanted.points > 0)
        font.setPointSizeF(wanted.points);
    app.setFont(font);
    for (const char* widgetClass :
         {"QAbstractItemView", "QListView", "QHeaderView", "QMessageBox", "QLabel", "QMenu",
          "QMenuBar", "QTipLabel", "QStatusBar", "QPushButton", "QToolButton", "QCheckBox",
          "QRadioButton", "QComboBox", "QLineEdit", "QTextEdit", "QPlainTextEdit"}) {
        QFont own = QApplication::font(widgetClass);
        if (!drawnAsItself(own.family())) {
            own.setFamily(family);
            app.setFont(own, widgetClass);
        }
    }
}

} // namespace

void applyLook(QApplication& app) {
    // Only the focused state is styled: every other state keeps the platform's look, so
    // the default button keeps its own frame and the focus stands out from it.
    app.setStyleSheet(
        QStringLiteral("QPushButton:focus, QToolButton:focus {"
                       "  border: 2px solid #0A3FA8; border-radius: 3px; background-color: #DDE8FF;"
                       "  color: black; }"
                       // The focus frame's room is kept in every row of a list, so that the
                       // frame, when it comes, is drawn around the text and not across it.
                       "QListView::item { border: 2px solid transparent; padding: 1px 2px; }"
                       "QListView::item:selected {"
                       "  background-color: palette(highlight); color: palette(highlighted-text); }"
                       "QAbstractItemView::item:focus {"
                       "  border: 2px solid #0A3FA8; background-color: #BFD4FF; color: black; }"
                       "QAbstractItemView::item:selected:focus {"
                       "  border: 2px solid #0A3FA8; background-color: #2F6BDB; color: white; }"
                       "QLineEdit:focus { border: 2px solid #0A3FA8; }"));
    // After the style sheet: setting one gives the kinds of widget the platform's fonts again.
    useSystemDialogFont(app);
}
