#include "import/ImportChanges.h"

#include "tables/Table.h"
#include "tables/WorkingTables.h"
#include "text/RunError.h"

#include <QHash>
#include <QSet>

namespace {

// ---- Labels ----

struct Labelled {
    const QString& table;
    QString label;
};

const QList<Labelled>& labels() {
    static const QList<Labelled> list = {
        {tables::PERIODOS::kName, QStringLiteral("Periodos")},
        {tables::CURSOST::kName, QStringLiteral("Ofertas de curso")},
        {tables::CURSOST2::kName, QStringLiteral("Niveles y cursos guardados")},
        {tables::ASIGNOMT::kName, QStringLiteral("Materias y actividades")},
        {tables::ASIGNOMT2::kName, QStringLiteral("Materias de VELTRA")},
        {tables::PROFT::kName, QStringLiteral("Profesores")},
        {tables::AULAT::kName, QStringLiteral("Aulas")},
        {tables::GRUPOST::kName, QStringLiteral("Grupos")},
        {tables::ASIGT::kName, QStringLiteral("Asignaciones")},
        {tables::DIASHORAST::kName, QStringLiteral("Días y horas")},
        {tables::ORIGENES_C::kName, QStringLiteral("Catálogo de orígenes")},
        {tables::NIVELES_C::kName, QStringLiteral("Catálogo de niveles")},
        {tables::CUR_NIV_C::kName, QStringLiteral("Catálogo de cursos por nivel")},
        {tables::AUTORIZA_C::kName, QStringLiteral("Catálogo de autorizaciones")},
    };
    return list;
}

bool sameTable(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// ---- Named things ----

// Where a kind's names are read. A row is the same thing on both sides when its key
// matches, or, for a row without one, its code and name.
struct Kind {
    const QString& table;
    QString label;
    QString singular;
    QString keyField;
    QString codeField;
    QString nameField; // what the user reads; the code when blank
    bool skipActivities = false;
};

const QList<Kind>& kinds() {
    static const QList<Kind> list = {
        {tables::PROFT::kName, QStringLiteral("Profesores"), QStringLiteral("Profesor"),
         tables::PROFT::X_EMPLEADO, tables::PROFT::ABREV, tables::PROFT::NOMBRE},
        {tables::GRUPOST::kName, QStringLiteral("Grupos"), QStringLiteral("Grupo"),
         tables::GRUPOST::CLAVE, tables::GRUPOST::ABREV, tables::GRUPOST::ABREV},
        {tables::AULAT::kName, QStringLiteral("Aulas"), QStringLiteral("Aula"),
         tables::AULAT::DEPCENTRO, tables::AULAT::ABREV, tables::AULAT::NOMBRE},
        // ASIGNOMT keeps one row per subject; its name is the subject to the school.
        {tables::ASIGNOMT::kName, QStringLiteral("Materias"), QStringLiteral("Materia"),
         tables::ASIGNOMT::NOMBRE, tables::ASIGNOMT::COD, tables::ASIGNOMT::NOMBRE, true},
    };
    return list;
}

struct Named {
    QString identity;
    QString shown;
};

// The things of one kind in a folder, in table order, each identity once (its first
// row); none when the table is missing. A field the table lacks (a table Tempolan made
// in another layout) reads blank.
QList<Named> namedIn(const QString& dir, const Kind& kind) {
    if (!tables::FileExists(tables::tableFile(dir, kind.table)))
        return {};
    tables::Table t;
    t.open(dir, kind.table);
    QSet<QString> held;
    for (const tables::StoredField& f : t.storedFields())
        held.insert(f.name.toUpper());
    const auto text = [&](const QString& field) {
        return held.contains(field) ? t.text(field).simplified() : QString();
    };
    const bool hasTaskFlag = kind.skipActivities && held.contains(tables::ASIGNOMT::ESTAREA);

    QList<Named> out;
    QSet<QString> seen;
    for (t.first(); !t.atEnd(); t.next()) {
        if (hasTaskFlag && t.boolean(tables::ASIGNOMT::ESTAREA))
            continue;
        const QString key = text(kind.keyField);
        const QString code = text(kind.codeField);
        const QString name = text(kind.nameField);
        if (key.isEmpty() && code.isEmpty() && name.isEmpty())
            continue;
        // The prefixes keep a key from ever equalling a code and name.
        const QString identity =
            key.isEmpty() ? QStringLiteral("n:") + code + u'\t' + name : QStringLiteral("k:") + key;
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        out.append({identity, name.isEmpty() ? (code.isEmpty() ? key : code) : name});
    }
    t.close();
    return out;
}

// The names of `from` whose identity `other` lacks, in `from`'s order.
QStringList onlyIn(const QList<Named>& from, const QList<Named>& other) {
    QSet<QString> there;
    for (const Named& n : other)
        there.insert(n.identity);
    QStringList out;
    for (const Named& n : from) {
        if (!there.contains(n.identity))
            out << n.shown;
    }
    return out;
}

int rowsIn(const QString& dir, const QString& table) {
    if (!tables::FileExists(tables::tableFile(dir, table)))
        return kMissing;
    return tables::CountRows(dir, table);
}

// A table the import replaces may be damaged (the import is then its mending): what it
// held is told as unreadable rather than ending the run.
int rowsBefore(const QString& dir, const QString& table) {
    try {
        return rowsIn(dir, table);
    } catch (const RunError&) {
        return kUnreadable;
    }
}

// ---- Text ----

QString rowsText(int n) {
    if (n == kUnreadable)
        return QStringLiteral("no se puede leer");
    return n < 0 ? QStringLiteral("no existe") : QString::number(n);
}

QString countLine(const TableCount& c) {
    // A table without a label of its own is not named twice.
    const QString what =
        c.label == c.table ? c.table : QStringLiteral("%1 (%2)").arg(c.label, c.table);
    return QStringLiteral("%1: %2 → %3").arg(what, rowsText(c.before), rowsText(c.after));
}

// "Profesores que aparecen (7): A, B, C, D, E y 2 más"; the singular for one.
QString namesLine(const NamedChanges& kind, const QStringList& names, const QString& verbOne,
                  const QString& verbMany, int namedAtMost) {
    const bool one = names.size() == 1;
    QString line = QStringLiteral("%1 que %2 (%3)")
                       .arg(one ? kind.singular : kind.label, one ? verbOne : verbMany)
                       .arg(names.size());
    const int shown = qMin(qMax(namedAtMost, 0), int(names.size()));
    if (shown == 0)
        return line;
    line += QStringLiteral(": ") + names.mid(0, shown).join(QStringLiteral(", "));
    if (shown < names.size())
        line += QStringLiteral(" y %1 más").arg(names.size() - shown);
    return line;
}

} // namespace

QString workingTableLabel(const QString& table) {
    for (const Labelled& l : labels()) {
        if (sameTable(l.table, table))
            return l.label;
    }
    return table;
}

ImportChanges compareWorkingTables(const QString& beforeDir, const QString& afterDir,
                                   const QStringList& swapped) {
    ImportChanges changes;
    QSet<QString> counted;
    for (const QString& table : swapped) {
        if (counted.contains(table.toUpper()))
            continue;
        counted.insert(table.toUpper());
        const int before = rowsBefore(beforeDir, table);
        const int after = rowsIn(afterDir, table);
        if (before != kMissing || after != kMissing)
            changes.tables.append({table, workingTableLabel(table), before, after});
    }
    for (const Kind& kind : kinds()) {
        // A table the swap leaves alone changes nothing, whatever the scratch folder holds.
        if (!counted.contains(kind.table.toUpper()))
            continue;
        QList<Named> before;
        try {
            before = namedIn(beforeDir, kind);
        } catch (const RunError&) {
            continue; // unreadable: its count says so, and no name can be compared
        }
        const QList<Named> after = namedIn(afterDir, kind);
        changes.names.append(
            {kind.label, kind.singular, onlyIn(after, before), onlyIn(before, after)});
    }
    return changes;
}

QStringList describeChanges(const ImportChanges& changes, int namedAtMost) {
    QStringList lines;
    for (const TableCount& c : changes.tables)
        lines << countLine(c);
    for (const NamedChanges& kind : changes.names) {
        if (!kind.appear.isEmpty())
            lines << namesLine(kind, kind.appear, QStringLiteral("aparece"),
                               QStringLiteral("aparecen"), namedAtMost);
        if (!kind.disappear.isEmpty())
            lines << namesLine(kind, kind.disappear, QStringLiteral("desaparece"),
                               QStringLiteral("desaparecen"), namedAtMost);
    }
    return lines;
}

QList<CourseOffering> courseOfferings(const QString& folder) {
    QList<CourseOffering> out;
    if (!tables::FileExists(tables::tableFile(folder, tables::CURSOST::kName)))
        return out;
    tables::Table t;
    t.open(folder, tables::CURSOST::kName, tables::OpenMode::Shared);
    for (t.first(); !t.atEnd(); t.next())
        out.append({t.text(tables::CURSOST::CLAVE), t.text(tables::CURSOST::ESTUD),
                    t.text(tables::CURSOST::NIVEL), t.text(tables::CURSOST::CURSO)});
    t.close();
    return out;
}
