/*
 * Tests how two folders of working tables, as they were before an import and as it leaves them,
 * are compared and described. `put` builds each table from rows of text, and `writeBefore` and
 * `writeAfter` use it to lay out one small school on each side. `compareWorkingTables` reads only
 * the listed table names from both folders into an `ImportChanges` holding per-table counts and
 * per-kind names that appear or disappear. `describeChanges` turns that into the lines the tests
 * check. Each fixture test gets two fresh temporary folders.
 */
#include "import/ImportChanges.h"

#include "TestSupport.h"
#include "tables/Table.h"
#include "tables/WorkingTables.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using tables::FieldDef;
using tables::FieldType;
using Rows = QList<QStringList>;

// The import's tables in its order, and one this tool does not know.
const QStringList kSwapped = {"PERIODOS", "CURSOST",    "CURSOST2",  "ASIGNOMT",  "ASIGNOMT2",
                              "PROFT",    "AULAT",      "GRUPOST",   "ASIGT",     "DIASHORAST",
                              "EXTRA",    "ORIGENES_C", "NIVELES_C", "CUR_NIV_C", "AUTORIZA_C"};

// A table of `layout` whose rows give `fields` in order; a logical field takes "T" or "F".
void put(const QString& dir, const QString& name, const QList<FieldDef>& layout,
         const QStringList& fields, const Rows& rows) {
    // The table is created with `layout` first, then opened and filled; the k-th entry of each row
    // goes to the k-th name in `fields`.
    tables::CreateTable(dir, name, layout);
    tables::Table t;
    t.open(dir, name);
    for (const QStringList& row : rows) {
        t.append();
        for (int k = 0; k < fields.size(); ++k) {
            // Only ESTAREA is set as a logical field; every other field, whatever its layout type,
            // is set as text.
            if (fields.at(k) == tables::ASIGNOMT::ESTAREA)
                t.setBool(fields.at(k), row.at(k) == QLatin1String("T"));
            else
                t.setText(fields.at(k), row.at(k));
        }
        // Each row is posted before the next `append`, and the table is closed once all rows are
        // in.
        t.post();
    }
    t.close();
}

// Every teacher row gives ABREV, NOMBRE and the Veltra key X_EMPLEADO, which may be empty.
void putTeachers(const QString& dir, const Rows& rows) {
    put(dir, "PROFT", tables::PROFT::fields(), {"ABREV", "NOMBRE", "X_EMPLEADO"}, rows);
}

// The working tables of a small school before an import.
void writeBefore(const QString& dir) {
    // No CURSOST, AULAT or EXTRA here, so those tables show "no existe" on the before side, or get
    // no line at all when the after side lacks them too.
    put(dir, "PERIODOS", tables::PERIODOS::fields(), {"CURSOANNO"}, {{"2025"}});
    put(dir, "CURSOST2", tables::CURSOST2::fields(), {"CLAVE", "NIVEL"}, {{"120006", "ESO"}});
    put(dir, "ASIGNOMT", tables::ASIGNOMT::fields(), {"COD", "NOMBRE", "ESTAREA"},
        {{"MAT", "Matemáticas", "F"}, {"ING", "Inglés", "F"}, {"#GUA", "Guardia", "T"}});
    putTeachers(dir, {{"AGI", "Ana Gil", "300001"},
                      {"LPE", "Luis Pérez", "300002"},
                      {"MRU", "Marta Ruiz", "300003"},
                      {"XMA", "Xavier Mano", ""}}); // typed in Tempolan: no Veltra key
    put(dir, "GRUPOST", tables::GRUPOST::fields(), {"ABREV", "CLAVE"},
        {{"ESO1A", "700001"}, {"ESO1B", "700005"}});
    put(dir, "DIASHORAST", tables::DIASHORAST::fields(), {"DIHO"}, {{"L1"}, {"L2"}});
}

// The same school as the import leaves it.
void writeAfter(const QString& dir) {
    // CURSOST2 and DIASHORAST are left out, so their counts end in "no existe".
    put(dir, "PERIODOS", tables::PERIODOS::fields(), {"CURSOANNO"}, {{"2025"}});
    put(dir, "ASIGNOMT", tables::ASIGNOMT::fields(), {"COD", "NOMBRE", "ESTAREA"},
        {{"MAT", "Matemáticas", "F"},
         {"FQ", "Física y Química", "F"},
         {"#GUA", "Guardia", "T"},
         {"#REU", "Reunión", "T"}});
    // Ana keeps key 300001, so she is neither named as appearing nor as disappearing. Nora's
    // duplicate row counts in the 5 but is named once. Xavier, with no key, is named as going.
    putTeachers(dir, {{"AGI2", "Ana  Gil Sanz", "300001"}, // renamed and re-coded in Veltra
                      {"MRU", "Marta Ruiz", "300003"},
                      {"NVI", "Nora Vidal", "300010"},
                      {"NVI", "Nora Vidal", "300010"},
                      {"OSA", "Olga Sanz", "300011"}});
    // The room is named by NOMBRE ("Aula 1") in the appear line, not by its code.
    put(dir, "AULAT", tables::AULAT::fields(), {"ABREV", "NOMBRE", "DEPCENTRO"},
        {{"A01", "Aula 1", "A01"}});
    // Other levels typed for the same unit: the same group.
    put(dir, "GRUPOST", tables::GRUPOST::fields(), {"ABREV", "CLAVE"},
        {{"ES1A", "700001"}, {"ESO1C", "700009"}});
    // EXTRA has no rows and is not a known table, so its line is the bare name with a count of 0.
    put(dir, "EXTRA", {{"NOTA", FieldType::Text, 10}}, {}, {});
}

class ImportChangesTest : public ::testing::Test {
protected:
    // A folder that could not be created stops the test before anything is written.
    void SetUp() override { ASSERT_TRUE(before_.isValid() && after_.isValid()); }
    QTemporaryDir before_;
    QTemporaryDir after_;
};

TEST_F(ImportChangesTest, CountsAndNamesOfASwap) {
    writeBefore(before_.path());
    writeAfter(after_.path());
    const ImportChanges changes = compareWorkingTables(before_.path(), after_.path(), kSwapped);
    // Tables on neither side (CURSOST, ASIGT, the catalogues) get no line; unchanged ones do.
    EXPECT_EQ(describeChanges(changes),
              QStringList({
                  "Periodos (PERIODOS): 1 → 1",
                  "Niveles y cursos guardados (CURSOST2): 1 → no existe",
                  "Materias y actividades (ASIGNOMT): 3 → 4",
                  "Profesores (PROFT): 4 → 5",
                  "Aulas (AULAT): no existe → 1",
                  "Grupos (GRUPOST): 2 → 2",
                  "Días y horas (DIASHORAST): 2 → no existe",
                  "EXTRA: no existe → 0",
                  "Profesores que aparecen (2): Nora Vidal, Olga Sanz",
                  "Profesores que desaparecen (2): Luis Pérez, Xavier Mano",
                  "Grupo que aparece (1): ESO1C",
                  "Grupo que desaparece (1): ESO1B",
                  "Aula que aparece (1): Aula 1",
                  "Materia que aparece (1): Física y Química",
                  "Materia que desaparece (1): Inglés",
              }));

    // The kinds come in the order teachers, groups, rooms, subjects, which is why index 2 is
    // rooms.
    ASSERT_EQ(changes.names.size(), 4);
    EXPECT_EQ(changes.names.at(0).label, "Profesores");
    EXPECT_EQ(changes.names.at(2).disappear, QStringList()); // no AULAT before: nothing goes
    // Tables on neither side are skipped, so AULAT is fifth: after PERIODOS, CURSOST2, ASIGNOMT
    // and PROFT.
    const TableCount& aulat = changes.tables.at(4);
    EXPECT_EQ(aulat.table, "AULAT");
    // -1 is the count of a missing table, shown as "no existe".
    EXPECT_EQ(aulat.before, -1);
    EXPECT_EQ(aulat.after, 1);
}

TEST_F(ImportChangesTest, IdenticalFoldersOnlyCount) {
    writeBefore(before_.path());
    writeBefore(after_.path());
    const ImportChanges changes = compareWorkingTables(before_.path(), after_.path(), kSwapped);
    // With equal folders every kind has empty lists, so only count lines remain.
    for (const NamedChanges& kind : changes.names) {
        EXPECT_EQ(kind.appear, QStringList()) << kind.label.toStdString();
        EXPECT_EQ(kind.disappear, QStringList()) << kind.label.toStdString();
    }
    EXPECT_EQ(describeChanges(changes), QStringList({
                                            "Periodos (PERIODOS): 1 → 1",
                                            "Niveles y cursos guardados (CURSOST2): 1 → 1",
                                            "Materias y actividades (ASIGNOMT): 3 → 3",
                                            "Profesores (PROFT): 4 → 4",
                                            "Grupos (GRUPOST): 2 → 2",
                                            "Días y horas (DIASHORAST): 2 → 2",
                                        }));
}

// Only what the swap replaces is compared: the scratch folder's other tables change nothing.
TEST_F(ImportChangesTest, OnlyTheSwappedTables) {
    writeBefore(before_.path());
    writeAfter(after_.path());
    // The lowercase name still finds PROFT's counts and is shown as passed; ASIGT, absent on both
    // sides, adds nothing.
    const ImportChanges changes =
        compareWorkingTables(before_.path(), after_.path(), {"proft", "ASIGT"});
    // At most one name per line; the rest are counted as "y N más".
    EXPECT_EQ(
        describeChanges(changes, 1),
        QStringList({"Profesores (proft): 4 → 5", "Profesores que aparecen (2): Nora Vidal y 1 más",
                     "Profesores que desaparecen (2): Luis Pérez y 1 más"}));
}

// A PROFT laid out by Tempolan without Veltra's key: teachers go by code and name, and the
// missing field is no error.
TEST_F(ImportChangesTest, TeachersWithoutKeyField) {
    // Without X_EMPLEADO, teachers are matched by code and name.
    const QList<FieldDef> layout = {{"ABREV", FieldType::Text, 10},
                                    {"NOMBRE", FieldType::Text, 80}};
    put(before_.path(), "PROFT", layout, {"ABREV", "NOMBRE"},
        {{"AGI", "Ana Gil"}, {"LPE", "Luis Pérez"}});
    // The blank row is named in neither list, and LPE becoming LPE2 makes Luis Pérez both go and
    // come.
    put(after_.path(), "PROFT", layout, {"ABREV", "NOMBRE"},
        {{"AGI", "Ana Gil"}, {"LPE2", "Luis Pérez"}, {"", ""}});
    const ImportChanges changes = compareWorkingTables(before_.path(), after_.path(), {"PROFT"});
    ASSERT_EQ(changes.names.size(), 1);
    EXPECT_EQ(changes.names.at(0).appear, QStringList({"Luis Pérez"}));
    EXPECT_EQ(changes.names.at(0).disappear, QStringList({"Luis Pérez"}));
}

// Eight teachers go: how many are named, and the rest counted.
TEST(DescribeChanges, NamedAtMost) {
    const QStringList eight = {"A", "B", "C", "D", "E", "F", "G", "H"};
    struct Case {
        const char* what;
        QStringList names;
        int atMost;
        QString line;
    };
    const Case cases[] = {
        {"cut", eight, 5, "Profesores que desaparecen (8): A, B, C, D, E y 3 más"},
        {"one left out", eight, 7, "Profesores que desaparecen (8): A, B, C, D, E, F, G y 1 más"},
        {"exactly all", eight, 8, "Profesores que desaparecen (8): A, B, C, D, E, F, G, H"},
        {"room to spare", eight, 20, "Profesores que desaparecen (8): A, B, C, D, E, F, G, H"},
        {"none named", eight, 0, "Profesores que desaparecen (8)"},
        {"one teacher", {"Ana Gil"}, 5, "Profesor que desaparece (1): Ana Gil"},
    };
    for (const Case& c : cases) {
        ImportChanges changes;
        // The entries are the plural label, the singular label, the appearing names (none here)
        // and the disappearing names. The singular label is used when only one name is listed.
        changes.names.append({"Profesores", "Profesor", {}, c.names});
        // With 8 names and `atMost` 5, five are listed and "y 3 más" covers the rest. With 0, only
        // the count remains.
        EXPECT_EQ(describeChanges(changes, c.atMost), QStringList({c.line})) << c.what;
    }
}

TEST(DescribeChanges, Labels) {
    // Table names match known labels regardless of case, and an unknown name comes back as it was
    // given.
    EXPECT_EQ(workingTableLabel("ASIGNOMT2"), "Materias de VELTRA");
    EXPECT_EQ(workingTableLabel("cur_niv_c"), "Catálogo de cursos por nivel");
    EXPECT_EQ(workingTableLabel("SOLUC"), "SOLUC");
}

} // namespace
