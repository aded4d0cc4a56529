/*
 * Turns one ImportChanges into the review window's texts, computing the change descriptions once
 * in the constructor and reading the rest from the changes on demand. The changes are held by
 * reference, so they must outlive this object. The warnings, causes and report file come from the
 * changes' report, and all of them stay empty when that report is absent or has nothing in it.
 */
#include "import/ReviewLogic.h"

#include "run/RunReport.h"

#include <QFileInfo>

const QString ReviewLogic::kTitle = QStringLiteral("Revisar la importación");
const QString ReviewLogic::kReplaceButton = QStringLiteral("Sustituir las tablas");
const QString ReviewLogic::kCancelButton = QStringLiteral("Cancelar");

ReviewLogic::ReviewLogic(const ImportChanges& changes)
    : changes_(changes), described_(describeChanges(changes)) {}

QString ReviewLogic::intro() const {
    if (changes_.tables.isEmpty())
        return QStringLiteral("La importación ha terminado sus pasos y las tablas de trabajo "
                              "quedarían como están: no cambia ninguna. Pulse «Sustituir las "
                              "tablas» para terminar o «Cancelar» para dejarlo.");
    return QStringLiteral("La importación ha preparado las tablas nuevas, pero todavía no ha "
                          "cambiado ninguna tabla de trabajo. Esto es lo que cambiaría. Pulse "
                          "«Sustituir las tablas» para ponerlas en su sitio (se podrán recuperar "
                          "las de ahora con «Deshacer la última importación»), o «Cancelar» "
                          "para dejarlo todo como está.");
}

QStringList ReviewLogic::tableLines() const {
    return described_.mid(0, changes_.tables.size());
}

QStringList ReviewLogic::nameLines() const {
    return described_.mid(changes_.tables.size());
}

QStringList ReviewLogic::offeringLines() const {
    QStringList lines;
    for (const CourseOffering& o : changes_.offerings)
        lines << QStringLiteral("%1 %2: nivel %3, curso %4")
                     .arg(o.key, o.name, o.level.isEmpty() ? QStringLiteral("—") : o.level,
                          o.course.isEmpty() ? QStringLiteral("—") : o.course);
    return lines;
}

QString ReviewLogic::warnings() const {
    return hasReport() ? run::summarySentence(*changes_.report) : QString();
}

QStringList ReviewLogic::causeLines() const {
    QStringList lines;
    if (!hasReport())
        return lines;
    QString topic;
    // A topic heading is written each time the topic changes to a non-empty one, and its causes
    // are indented under it. Topics A, A, empty, A give "A", two indented lines, an unindented
    // line, then "A" again.
    for (const run::ReportCause& c : changes_.report->causes()) {
        if (!c.topic.isEmpty() && c.topic != topic)
            lines << c.topic;
        topic = c.topic;
        lines << (c.topic.isEmpty() ? c.text : QStringLiteral("    ") + c.text);
    }
    return lines;
}

bool ReviewLogic::hasReport() const {
    return changes_.report && !changes_.report->empty();
}

QString ReviewLogic::writeReport() const {
    if (!hasReport())
        return {};
    run::publishReport(*changes_.report);
    const QString path = changes_.report->textPath();
    // The path is returned only if publishing left a file there.
    return QFileInfo(path).isFile() ? path : QString();
}
