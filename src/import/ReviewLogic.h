#pragma once

#include "import/ImportChanges.h"

#include <QString>
#include <QStringList>

// Widget-free logic of the review window: after the import's last step, before its new
// tables replace the working folder's, the user sees what would change and chooses.
// The window shows the texts below and calls replace() or cancel(); the import reads
// `accepted` once it has closed.
class ReviewLogic {
public:
    explicit ReviewLogic(const ImportChanges& changes);

    static const QString kTitle;         // "Revisar la importación"
    static const QString kReplaceButton; // the default: the new tables go in
    static const QString kCancelButton;  // Escape and the close box too

    // What the window says, section by section; a section with no lines is left out.
    QString intro() const;
    QStringList tableLines() const;    // "Profesores (PROFT): 79 → 80"
    QStringList nameLines() const;     // "Profesores que aparecen (2): …"
    QStringList offeringLines() const; // "1001 1º de ESO: nivel ESO, curso 1"
    QString warnings() const;          // "3 avisos que conviene revisar (…)"; empty: none
    QStringList causeLines() const;    // the report's causes, a line each
    bool hasReport() const;

    // The report as the completed run will leave it, written beside the document now so
    // that the user can read it before choosing; its path, or empty when it could not be
    // written.
    QString writeReport() const;

    void replace() { accepted = true; }
    void cancel() { accepted = false; }
    bool accepted = false;

private:
    const ImportChanges& changes_;
    QStringList described_;
};
