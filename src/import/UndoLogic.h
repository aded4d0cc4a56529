#pragma once

#include "run/Safekeeping.h"

#include <QString>
#include <QStringList>
#include <optional>

// Widget-free logic of "Deshacer la última importación": the main window's button is
// enabled while there is a set to put back; its confirmation says which set comes back
// and what that changes, and undoing runs what `restore` runs.
class UndoLogic {
public:
    explicit UndoLogic(QString workDir);

    static const QString kStripButton;  // the main window's button
    static const QString kTitle;        // the confirmation's title
    static const QString kUndoButton;   // "&Deshacer"
    static const QString kCancelButton; // the default

    // Whether `restore` has a set to put back in the folder (a set it cannot read counts:
    // trying says why).
    static bool available(const QString& workDir);

    // "Se volverá a las tablas de antes de la importación de «X» del … a las …."
    QString whatComesBack() const;
    // What putting it back changes, as the import's summary says it: rows now → after,
    // then who appears or disappears.
    QStringList changes() const;

    // Puts the set back, as `restore` does; throws RunError when it cannot.
    run::RestoreResult undo() const;

private:
    QString workDir_;
    std::optional<run::RestorableSet> set_;
    QString problem_; // why the set cannot be read, when it cannot
};
