#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What replacing the working tables of one folder by those of another changes, told in
// school terms. The import builds its tables in a scratch folder and swaps them in whole;
// before the swap the batch front end prints this and the review window shows it.

// A table's rows on either side: kMissing where the folder has no such table,
// kUnreadable where it cannot be read (only before: a damaged table the import replaces).
constexpr int kMissing = -1;
constexpr int kUnreadable = -2;
struct TableCount {
    QString table; // as the caller names it, e.g. "PROFT"
    QString label; // workingTableLabel(table)
    int before = -1;
    int after = -1;
};

// One kind of thing the school names (teachers, groups, rooms, subjects): those only
// after the swap and those only before it, by name, in their table's order, each once.
struct NamedChanges {
    QString label;    // plural, e.g. "Profesores"
    QString singular; // e.g. "Profesor"
    QStringList appear;
    QStringList disappear;
};

namespace run {
class RunReport;
}

// A course offering as the new CURSOST holds it, with the level and course the user gave.
struct CourseOffering {
    QString key;  // CLAVE
    QString name; // ESTUD
    QString level;
    QString course;
};

struct ImportChanges {
    // Every table of the swap present in either folder, in the swap's order.
    QList<TableCount> tables;
    // Teachers, groups, rooms and subjects, in that order, each only when the swap
    // replaces its table; a table missing on one side counts as empty.
    QList<NamedChanges> names;
    // Filled by the import for its review: the offerings of the new tables and what the
    // run left out or filled with a default so far (none where the caller keeps none).
    QList<CourseOffering> offerings = {};
    const run::RunReport* report = nullptr;
};

// A working table's short Spanish label ("Profesores" for PROFT); a table this tool
// does not know is labelled with its own name.
QString workingTableLabel(const QString& table);

// What replacing the tables `swapped` (names without ".DBF", in the import's order) of
// beforeDir by those of afterDir changes. Throws RunError when a table present cannot be read.
//
// The same teacher, room or group on both sides is the one with the same Veltra key
// (PROFT.X_EMPLEADO, AULAT.DEPCENTRO, GRUPOST.CLAVE), so renaming or re-coding it in
// Veltra, or typing other levels, is no change here; rows without a key (added in
// Tempolan) go by their code and name. Subjects are ASIGNOMT's non-activity rows, by
// name: Veltra's subject keys belong to one course offering each, so they would list
// "Matemáticas" once per offering.
ImportChanges compareWorkingTables(const QString& beforeDir, const QString& afterDir,
                                   const QStringList& swapped);

// The course offerings of a folder's CURSOST, in table order; none without the table.
QList<CourseOffering> courseOfferings(const QString& folder);

// The text the batch front end prints and the review window shows, a line each: every
// table ("Profesores (PROFT): 79 → 80", "no existe" for a missing side), then for each
// kind what appears and disappears, at most namedAtMost names and "y N más". Kinds with
// nothing appearing or disappearing get no line.
QStringList describeChanges(const ImportChanges& changes, int namedAtMost = 5);
