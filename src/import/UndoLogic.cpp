/*
 * Reads the restorable set once, at construction. A RunError raised while reading it is kept as
 * text rather than thrown, so that whatComesBack can say why. The static available check only
 * looks for the HECHO file inside the backup folder's ANTERIOR folder and does not read the set.
 */
#include "import/UndoLogic.h"

#include "import/ImportChanges.h"
#include "text/RunError.h"

#include <QDir>
#include <QFileInfo>

const QString UndoLogic::kStripButton = QStringLiteral("&Deshacer la última importación…");
const QString UndoLogic::kTitle = QStringLiteral("Deshacer la última importación");
const QString UndoLogic::kUndoButton = QStringLiteral("&Deshacer");
const QString UndoLogic::kCancelButton = QStringLiteral("Cancelar");

namespace {

// Gives an empty string for an invalid time, so the sentence reads whole without a date.
QString when(const QDateTime& at) {
    if (!at.isValid())
        return {};
    return QStringLiteral(" del %1 a las %2")
        .arg(at.toString(QStringLiteral("dd/MM/yyyy")), at.toString(QStringLiteral("HH:mm")));
}

} // namespace

UndoLogic::UndoLogic(QString workDir) : workDir_(std::move(workDir)) {
    try {
        set_ = run::restorableSet(workDir_);
    } catch (const RunError& e) {
        problem_ = e.message();
    }
}

bool UndoLogic::available(const QString& workDir) {
    const QString kept = QDir(run::backupFolder(workDir)).filePath(QStringLiteral("ANTERIOR"));
    return QFileInfo(QDir(kept).filePath(QStringLiteral("HECHO"))).isFile();
}

QString UndoLogic::whatComesBack() const {
    if (!problem_.isEmpty())
        return QStringLiteral("No se puede leer qué tablas se guardaron: %1").arg(problem_);
    if (!set_)
        return QStringLiteral("No hay ninguna importación que deshacer en %1.")
            .arg(QDir::toNativeSeparators(workDir_));
    QString before;
    // Without a known origin the sentence stays generic; otherwise it names the last undo or the
    // imported document.
    if (!set_->originKnown)
        before = QStringLiteral("de la última importación");
    else if (set_->origin.by == run::SetOrigin::By::Restore)
        before = QStringLiteral("del último «deshacer»%1").arg(when(set_->origin.when));
    else
        before = QStringLiteral("de la importación de «%1»%2")
                     .arg(set_->origin.document, when(set_->origin.when));
    return QStringLiteral("Se volverá a las tablas de trabajo de antes %1.").arg(before);
}

QStringList UndoLogic::changes() const {
    if (!set_)
        return {};
    try {
        // A failure to compare comes back as a one-line list holding its message.
        return describeChanges(compareWorkingTables(workDir_, set_->folder, set_->tables));
    } catch (const RunError& e) {
        return {e.message()};
    }
}

run::RestoreResult UndoLogic::undo() const {
    return run::undoLastImport(workDir_, false);
}
