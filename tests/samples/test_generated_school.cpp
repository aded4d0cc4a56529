// Synthetic schools: the shape of the generated Veltra export and codes file at a few
// sizes, determinism, and import, timetable and export end to end.
#include "GenSchool.h"
#include "TestSupport.h"

#include "exchange/ExchangeDocument.h"
#include "export/ExportRun.h"
#include "import/CursosLogic.h"
#include "import/ImportRun.h"
#include "import/PlantillasLogic.h"
#include "run/RunReport.h"
#include "tables/Table.h"
#include "tables/WorkingTables.h"
#include "text/RunError.h"

#include <QDir>
#include <QProcess>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace exchange;
using genschool::Counts;
using testing_support::readFile;

namespace {

// The groups of a generated export, in document order, with the number of items of each
// record and the names at the positions the import reads.
struct GroupShape {
    // Matched, in order, against the "seq" attribute of the top-level groups that follow the two
    // leading groups, so the list order here is the document order the test demands.
    const char* seq;
    // Exact number of data items every record of the group must carry; a record with one more or
    // one fewer fails.
    int items;
    // Expected "nombre_dato" at positions 0 to names.size()-1 only. Later positions are not
    // checked: MATERIAS has 5 items but only its first 3 names are compared.
    QStringList names;
};
// Function-local static, built once on first call. HasTheShapeTheImportReads indexes the
// document's groups as g + 2 from this list, so reordering it breaks that test.
const QList<GroupShape>& shapes() {
    static const QList<GroupShape> s = {
        {"CURSOS_DEL_CENTRO", 3, {"X_OFERTAMATRIG", "D_OFERTAMATRIG"}},
        {"MATERIAS", 5, {"X_OFERTAMATRIG", "X_MATERIAOMG", "D_MATERIAC"}},
        {"ACTIVIDADES",
         5,
         {"C_TIPOACT", "X_ACTIVIDAD", "D_ACTIVIDAD", "C_REQUNIDAD", "C_REQMATERIA"}},
        {"EMPLEADOS",
         9,
         {"X_EMPLEADO", "F_TOMAPOS", "D_DEPARTAMENTO", "D_NOMBRE", "D_APELLIDO1", "D_APELLIDO2"}},
        {"DEPENDENCIAS", 4, {"X_DEPENDENCIA", "D_DEPENDENCIA"}},
        {"UNIDADES", 5, {"X_UNIDAD", "D_UNIDAD", "X_OFERTAMATRIG"}},
        {"JORNADAS_ESCOLARES", 4, {"X_JORNADA", "D_JORNADA", "F_INICIO", "F_FIN"}},
        {"TRAMOS_HORARIOS", 5, {"X_TRAMO", "D_TRAMO", "N_INICIO", "N_FIN", "X_JORNADA"}},
        {"ORIGENES", 3, {"X_CATORIHOR", "C_ORIHOR", "D_ORIHOR"}},
        {"NIVELES", 3, {"X_NIVCONPAGLEG", "C_NIVCON", "D_NIVCON"}},
        {"CURSOS_NIVELES", 2, {"X_OFERTAMATRIG", "X_NIVCONPAGLEG"}},
        {"AUTORIZACIONES", 4, {"X_ORIHORACTETP", "X_ACTIVIDAD", "X_CATORIHOR", "X_NIVCONPAGLEG"}},
    };
    return s;
}

// Maps a group's seq to the record count it should have. The count comes from the generator's
// Counts, except TRAMOS_HORARIOS, which takes the caller's slots from the summary. An unknown seq
// yields -1, which no record count can equal, so a group added to shapes() but not here fails the
// count check.
int expectedRecords(const Counts& c, const QString& seq, int slots) {
    const QHash<QString, int> n = {
        {"CURSOS_DEL_CENTRO", c.offers},
        {"MATERIAS", c.materias},
        {"ACTIVIDADES", c.activities},
        {"EMPLEADOS", c.teachers},
        {"DEPENDENCIAS", c.rooms},
        {"UNIDADES", c.units},
        {"JORNADAS_ESCOLARES", c.frames},
        {"TRAMOS_HORARIOS", slots},
        {"ORIGENES", c.origenes},
        {"NIVELES", c.niveles},
        {"CURSOS_NIVELES", c.cursosNiveles},
        {"AUTORIZACIONES", c.autorizaciones},
    };
    return n.value(seq, -1);
}

// True only when QString::toInt parses the text as an int. For example, "480" passes, while "4.5",
// "abc" or a number beyond int range fail.
bool isWholeNumber(const QString& s) {
    bool ok = false;
    s.toInt(&ok);
    return ok;
}

// Item k of every record of a group.
QStringList column(const Document& doc, const QString& seq, int k) {
    QStringList out;
    // Walks records in document order, so position i of the result belongs to record i. Other
    // checks rely on that when comparing with the summary's ordered lists.
    for (const Node& r : doc.recordsOf(seq))
        out << itemValue(dataItems(r), k);
    return out;
}

// Decodes as UTF-8 and splits on '\n' with SkipEmptyParts, so a trailing newline or blank lines
// add no rows.
QStringList lines(const QByteArray& bytes) {
    return QString::fromUtf8(bytes).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Pins exact counts at scale 1 and at scale 10. The four catalogue counts at scale 10 are only
// required to lie between 2000 and 5000.
TEST(GeneratedSchool, SizesOfTheSampleAndTheLargeSchool) {
    const Counts one = genschool::countsFor(1);
    EXPECT_EQ(one.offers, 40);
    EXPECT_EQ(one.materias, 600);
    EXPECT_EQ(one.teachers, 80);
    EXPECT_EQ(one.rooms, 30);
    EXPECT_EQ(one.units, 30);
    EXPECT_EQ(one.frames, 2);
    EXPECT_EQ(one.activities, 12);

    const Counts ten = genschool::countsFor(10);
    EXPECT_EQ(ten.offers, 400);
    EXPECT_EQ(ten.materias, 15000);
    EXPECT_EQ(ten.teachers, 1500);
    EXPECT_EQ(ten.rooms, 600);
    EXPECT_EQ(ten.units, 600);
    EXPECT_EQ(ten.frames, 30);
    for (int n : {ten.origenes, ten.niveles, ten.cursosNiveles, ten.autorizaciones}) {
        EXPECT_GE(n, 2000);
        EXPECT_LE(n, 5000);
    }
}

// The parameter is the scale handed to genschool::writeSchool.
class GeneratedDocument : public ::testing::TestWithParam<double> {};

TEST_P(GeneratedDocument, HasTheShapeTheImportReads) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Fixed seed 11, so every scale gives a reproducible school.
    const genschool::SchoolSummary sum = genschool::writeSchool(dir.path(), GetParam(), 11);
    const Counts& c = sum.counts;

    const QByteArray bytes = readFile(sum.documentPath);
    // The declaration must be the very first bytes, so nothing such as a byte-order mark may
    // precede it.
    ASSERT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"));
    // The literal is split after the hex escape because a hex escape swallows every following hex
    // digit, and 'a' is one. Kept in one literal, the 'a' would become part of the escaped byte.
    EXPECT_TRUE(bytes.contains("Tutor\xED"
                               "a"))
        << "accents stored as Latin-1 bytes";
    // Parsed back through the same Document loader the import uses, and must report the ISO-8859-1
    // encoding.
    const Document doc = Document::load(sum.documentPath);
    ASSERT_TRUE(doc.ok()) << doc.errorString().toStdString();
    EXPECT_EQ(doc.encoding(), QStringLiteral("ISO-8859-1"));

    // Groups in order: the school year carrying its items, the school's data, then the
    // groups the steps read.
    const NodeList groups = doc.topLevelGroups();
    // Collects each top-level group's seq attribute for the order comparison below.
    QStringList seqs;
    for (const Node& g : groups)
        seqs << g.attribute(QStringLiteral("seq"));
    // The school-year and school-data groups come first, which is why group g of shapes() is
    // groups[g + 2] further down.
    QStringList expected = {"ANNO_ACADEMICO", "DATOS_CENTRO"};
    for (const GroupShape& s : shapes())
        expected << QString::fromLatin1(s.seq);
    // ASSERT rather than EXPECT, because the code after this indexes groups[0], groups[1] and
    // groups[g + 2].
    ASSERT_EQ(seqs, expected);

    // The year group holds its items directly, as data items rather than records.
    const NodeList year = dataItems(groups[0]);
    ASSERT_EQ(year.size(), 3);
    // The year has no grupo_datos children, only its three items.
    EXPECT_TRUE(groups[0].elementChildren(QStringLiteral("grupo_datos")).isEmpty());
    EXPECT_EQ(itemValue(year, 0), QStringLiteral("2025"));
    EXPECT_EQ(itemValue(year, 1), QStringLiteral("01/09/2025"));
    EXPECT_EQ(itemValue(year, 2), QStringLiteral("30/06/2026"));
    EXPECT_TRUE(dataItems(groups[1]).isEmpty()) << "a second group with items would add a period";

    // Record counts, registros, items per record and the names at each position.
    for (int g = 0; g < shapes().size(); ++g) {
        const GroupShape& shape = shapes()[g];
        const QString seq = QString::fromLatin1(shape.seq);
        SCOPED_TRACE(shape.seq);
        const NodeList records = doc.recordsOf(seq);
        // The per-group count must match expectedRecords. For the slots group that is sum.slots.
        EXPECT_EQ(records.size(), expectedRecords(c, seq, sum.slots));
        // The group's registros attribute must be the record count written as a decimal string.
        // For example, 30 records need registros="30".
        EXPECT_EQ(groups[g + 2].attribute(QStringLiteral("registros")),
                  QString::number(records.size()));
        for (const Node& r : records) {
            const NodeList items = dataItems(r);
            // ASSERT so the loop below never indexes past the end of items.
            ASSERT_EQ(items.size(), shape.items);
            for (int k = 0; k < shape.names.size(); ++k)
                ASSERT_EQ(items[k].attribute(QStringLiteral("nombre_dato")), shape.names[k]);
            // Checks position 0 again through itemNameIs, alongside the raw attribute comparison
            // above.
            ASSERT_TRUE(itemNameIs(items, 0, shape.names[0]));
        }
    }

    // Keys: unique, at most 10 characters; those bound for integer fields whole numbers.
    const QStringList offerKeys = column(doc, QStringLiteral("CURSOS_DEL_CENTRO"), 0);
    // Item 0 of the offers must match the summary's offerKeys in the same order, not merely as a
    // set.
    EXPECT_EQ(offerKeys, sum.offerKeys);
    const QSet<QString> offers(offerKeys.begin(), offerKeys.end());
    // A set no smaller than the list means no offer key repeats.
    EXPECT_EQ(offers.size(), offerKeys.size());
    QStringList employees = column(doc, QStringLiteral("EMPLEADOS"), 0);
    // Teachers without a key show up as empty item values. Their number must equal the summary's,
    // and they are removed so the empty duplicates do not fail the uniqueness check below.
    EXPECT_EQ(employees.count(QString()), sum.teachersWithoutKey);
    employees.removeAll(QString());
    // Each key column, including item 1 of MATERIAS, must be free of duplicates, and every key
    // must be 1 to 10 characters long.
    for (const QStringList& keys : {offerKeys, column(doc, QStringLiteral("MATERIAS"), 1),
                                    employees, column(doc, QStringLiteral("DEPENDENCIAS"), 0),
                                    column(doc, QStringLiteral("UNIDADES"), 0),
                                    column(doc, QStringLiteral("TRAMOS_HORARIOS"), 0)}) {
        EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
        for (const QString& k : keys)
            ASSERT_TRUE(!k.isEmpty() && k.size() <= 10) << k.toStdString();
    }
    // Item 0 of MATERIAS and item 2 of UNIDADES both name an offer, so each must be one of the
    // offer keys.
    for (const QString& k :
         column(doc, QStringLiteral("MATERIAS"), 0) + column(doc, QStringLiteral("UNIDADES"), 2))
        ASSERT_TRUE(offers.contains(k)) << k.toStdString();

    // Frames and slots: slots name their frame; begin and end are minutes of one day.
    const QStringList frames = column(doc, QStringLiteral("JORNADAS_ESCOLARES"), 0);
    // The frame keys must equal the summary's frameCodes, in order.
    EXPECT_EQ(frames, sum.frameCodes);
    for (const Node& r : doc.recordsOf(QStringLiteral("TRAMOS_HORARIOS"))) {
        const NodeList items = dataItems(r);
        // Item 4 of a slot is its frame key, and it must name an existing frame.
        ASSERT_TRUE(frames.contains(itemValue(items, 4)));
        // toInt yields 0 on text that is not a number, so the whole-number check on the next line
        // is what keeps a bad value from passing as 0.
        const int begin = itemValue(items, 2).toInt(), end = itemValue(items, 3).toInt();
        ASSERT_TRUE(isWholeNumber(itemValue(items, 2)) && isWholeNumber(itemValue(items, 3)));
        // Minutes since midnight, so 24 * 60 = 1440 is the exclusive upper bound. For example, 480
        // to 535 passes, while 535 to 480 or 0 to 1440 fail.
        ASSERT_TRUE(0 <= begin && begin < end && end < 24 * 60) << begin << "-" << end;
    }

    // Activities: whole-number codes, some outside the regular timetable.
    const QStringList flags = column(doc, QStringLiteral("ACTIVIDADES"), 0);
    EXPECT_TRUE(flags.contains(QStringLiteral("N")));
    EXPECT_TRUE(flags.contains(QStringLiteral("S")));
    // Activity keys, kept for the authorisation references checked below.
    const QStringList activities = column(doc, QStringLiteral("ACTIVIDADES"), 1);

    // Catalogues: every identifier a whole number; every course offering has its level;
    // authorisations name activities, origins and levels that exist.
    for (const QString seq : {"ORIGENES", "NIVELES", "CURSOS_NIVELES", "AUTORIZACIONES"})
        for (const Node& r : doc.recordsOf(seq)) {
            const NodeList items = dataItems(r);
            // In ORIGENES and NIVELES only item 0 must be a number. In CURSOS_NIVELES and
            // AUTORIZACIONES every item must be.
            const int ints =
                seq.startsWith(QLatin1String("ORIGENES")) || seq == QLatin1String("NIVELES")
                    ? 1
                    : int(items.size());
            for (int k = 0; k < ints; ++k)
                ASSERT_TRUE(isWholeNumber(itemValue(items, k))) << seq.toStdString();
        }
    // Every offer must appear at least once as item 0 of CURSOS_NIVELES.
    const QStringList regionOffers = column(doc, QStringLiteral("CURSOS_NIVELES"), 0);
    for (const QString& k : offerKeys)
        EXPECT_TRUE(regionOffers.contains(k)) << k.toStdString();
    const QStringList levels = column(doc, QStringLiteral("NIVELES"), 0);
    // Every level referenced from CURSOS_NIVELES must exist in NIVELES.
    for (const QString& l : column(doc, QStringLiteral("CURSOS_NIVELES"), 1))
        ASSERT_TRUE(levels.contains(l));
    const QStringList origins = column(doc, QStringLiteral("ORIGENES"), 0);
    // Items 1, 2 and 3 of an authorisation must name an existing activity, origin and level
    // respectively.
    for (const Node& r : doc.recordsOf(QStringLiteral("AUTORIZACIONES"))) {
        const NodeList items = dataItems(r);
        ASSERT_TRUE(activities.contains(itemValue(items, 1)));
        ASSERT_TRUE(origins.contains(itemValue(items, 2)));
        ASSERT_TRUE(levels.contains(itemValue(items, 3)));
    }

    // Codes file: one row per course offering in document order; the units of one level
    // and course fit the letters A to Z.
    const QStringList csv = lines(readFile(sum.codesPath));
    // The header row must be exactly these three column names.
    ASSERT_EQ(csv.value(0), QStringLiteral("CLAVE,NIVEL,CURSO"));
    // One row per offer plus the header.
    ASSERT_EQ(csv.size(), offerKeys.size() + 1);
    QHash<QString, QString> sequenceOf;
    for (int i = 1; i < csv.size(); ++i) {
        // Split on bare commas, so a field containing a comma would change the field count and
        // fail the size check.
        const QStringList f = csv[i].split(QLatin1Char(','));
        ASSERT_EQ(f.size(), 3) << csv[i].toStdString();
        EXPECT_EQ(f[0], offerKeys[i - 1]);
        // NIVEL is 1 to 5 characters, and CURSO is a single digit from 1 to 4.
        EXPECT_TRUE(!f[1].isEmpty() && f[1].size() <= 5) << f[1].toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-4]$")).match(f[2]).hasMatch());
        // Key of the level and course pair: NIVEL (at most 5 characters) followed by the CURSO
        // digit. For example, "ABC" and "2" give "ABC2".
        sequenceOf.insert(f[0], f[1].left(5) + f[2].left(1));
    }
    QHash<QString, int> unitsPerSequence;
    for (const QString& k : column(doc, QStringLiteral("UNIDADES"), 2))
        EXPECT_LE(++unitsPerSequence[sequenceOf.value(k)], 26) << sequenceOf.value(k).toStdString();
}

// Four scales, fractional ones and one above 1, all with the same seed.
INSTANTIATE_TEST_SUITE_P(Scales, GeneratedDocument, ::testing::Values(0.05, 0.3, 1.0, 2.5));

TEST(GeneratedSchool, SampleSchoolReadsLikeASpanishSchool) {
    QTemporaryDir dir;
    // Scale 1 with seed 3.
    const genschool::SchoolSummary sum = genschool::writeSchool(dir.path(), 1, 3);
    const Document doc = Document::load(sum.documentPath);
    const QStringList subjects = column(doc, QStringLiteral("MATERIAS"), 2);
    // The source literals are UTF-8, so they are decoded with fromUtf8 before comparing with the
    // loaded names.
    for (const char* name : {"Matemáticas", "Lengua Castellana y Literatura", "Educación Física",
                             "Historia de España"})
        EXPECT_TRUE(subjects.contains(QString::fromUtf8(name))) << name;
    // Subjects are listed once per course offering: the same name recurs across them.
    EXPECT_LT(QSet<QString>(subjects.begin(), subjects.end()).size(), subjects.size() / 3);
    // Fixed facts of the scale-1 school: two frames, 13 slots, and two teachers without an
    // employee key.
    EXPECT_EQ(sum.frameCodes.size(), 2);
    EXPECT_EQ(sum.slots, 13);
    EXPECT_EQ(
        column(doc, QStringLiteral("JORNADAS_ESCOLARES"), 1),
        (QStringList{QStringLiteral("Jornada de mañana"), QStringLiteral("Jornada de tarde")}));
    EXPECT_EQ(sum.teachersWithoutKey, 2);
}

TEST(GeneratedSchool, SameSeedSameFilesOtherSeedOtherSchool) {
    QTemporaryDir dir;
    const QString a = dir.filePath(QStringLiteral("a")), b = dir.filePath(QStringLiteral("b")),
                  other = dir.filePath(QStringLiteral("c"));
    // Two runs share scale 0.5 and seed 42, and a third changes only the seed, to 43.
    genschool::writeSchool(a, 0.5, 42);
    genschool::writeSchool(b, 0.5, 42);
    genschool::writeSchool(other, 0.5, 43);
    for (const char* file : {"veltra.xml", "codes.csv"}) {
        const QByteArray first = readFile(a + QLatin1Char('/') + QLatin1String(file));
        // Guards against both files being empty, which would compare equal and pass vacuously.
        ASSERT_FALSE(first.isEmpty());
        // Compared byte for byte, so determinism covers the whole file, not just parsed content.
        EXPECT_EQ(first, readFile(b + QLatin1Char('/') + QLatin1String(file))) << file;
        EXPECT_NE(first, readFile(other + QLatin1Char('/') + QLatin1String(file))) << file;
    }
}

TEST(GeneratedSchool, RefusesAScaleItCannotName) {
    QTemporaryDir dir;
    // Zero, a negative scale and 25 must each throw RunError rather than write anything.
    for (double scale : {0.0, -1.0, 25.0})
        EXPECT_THROW(genschool::writeSchool(dir.path(), scale, 1), RunError) << scale;
}

namespace {

// The default exitCode of -1 marks a run that timed out or did not exit normally.
struct ToolRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the generator executable whose path is the compile-time macro VT_GEN_SCHOOL, waiting up to
// 60000 ms. Both output streams are decoded with fromLocal8Bit.
ToolRun genSchool(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VT_GEN_SCHOOL), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return {};
    return {p.exitCode(), QString::fromLocal8Bit(p.readAllStandardOutput()),
            QString::fromLocal8Bit(p.readAllStandardError())};
}

} // namespace

TEST(GeneratedSchool, CommandLineWritesWhatTheLibraryWrites) {
    QTemporaryDir dir;
    const QString viaTool = dir.filePath(QStringLiteral("tool"));
    // The "doc" subcommand with scale 0.2 and seed 4, which the library call below repeats.
    const ToolRun ok = genSchool({QStringLiteral("doc"), QStringLiteral("--scale"),
                                  QStringLiteral("0.2"), QStringLiteral("--seed"),
                                  QStringLiteral("4"), QStringLiteral("--out"), viaTool});
    ASSERT_EQ(ok.exitCode, 0) << ok.err.toStdString();
    EXPECT_TRUE(ok.out.contains(QStringLiteral("veltra.xml"))) << ok.out.toStdString();
    const QString viaLibrary = dir.filePath(QStringLiteral("lib"));
    // Same scale and seed through the library, so both output files must be byte-identical.
    genschool::writeSchool(viaLibrary, 0.2, 4);
    for (const char* file : {"/veltra.xml", "/codes.csv"})
        EXPECT_EQ(readFile(viaTool + QLatin1String(file)),
                  readFile(viaLibrary + QLatin1String(file)));

    // One command line, the exit code it must give, and a substring its standard error must
    // contain.
    struct Case {
        QStringList args;
        int exitCode;
        const char* message;
    };
    // An empty working folder, so "soluc" finds none of its tables and must complain about PROFT.
    const QString empty = dir.filePath(QStringLiteral("vacia"));
    QDir().mkpath(empty);
    // Exit code 1 marks a run that was understood but failed (bad scale value, missing table).
    // Exit code 2 marks a command line that was not understood (unknown option, non-numeric scale,
    // negative entries, unknown subcommand, no arguments). The empty message is contained in any
    // text, so the last case checks only the exit code.
    const QList<Case> cases = {
        {{"doc", "--scale", "0", "--seed", "1", "--out", viaTool}, 1, "Escala no válida"},
        {{"soluc", "--workdir", empty, "--seed", "1"}, 1, "PROFT"},
        {{"doc", "--scale", "1", "--semilla", "1", "--out", viaTool}, 2, "--semilla"},
        {{"doc", "--scale", "uno", "--seed", "1", "--out", viaTool}, 2, "--scale"},
        {{"soluc", "--workdir", empty, "--seed", "1", "--entries", "-5"}, 2, "--entries"},
        {{"horario"}, 2, "horario"},
        {{}, 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        const ToolRun r = genSchool(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode);
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
}

namespace {

// Skips the header row, then maps each key in column 0 to its NIVEL and CURSO. A repeated key
// keeps its last row, since QHash::insert replaces.
QHash<QString, CursosLogic::Codes> readCodes(const QString& path) {
    QHash<QString, CursosLogic::Codes> codes;
    const QStringList rows = lines(readFile(path));
    for (int i = 1; i < rows.size(); ++i) {
        const QStringList f = rows[i].split(QLatin1Char(','));
        codes.insert(f[0], {f[1], f[2]});
    }
    return codes;
}

// One table record as field name to text. A name not in the record reads as an empty QString,
// through QHash::value.
struct Row {
    QHash<QString, QString> f;
    QString operator[](const char* name) const { return f.value(QString::fromLatin1(name)); }
};

// Opens the named table in the folder and copies every record's fields as text into memory, then
// closes the table, so the rows stay usable afterwards.
QList<Row> rowsOf(const QString& folder, const QString& table) {
    tables::Table t;
    t.open(folder, table);
    QList<Row> rows;
    for (t.first(); !t.atEnd(); t.next()) {
        Row r;
        for (const tables::FieldDef& f : t.fields())
            r.f.insert(f.name, t.text(f.name));
        rows << r;
    }
    t.close();
    return rows;
}

// The export's report accounts for every entry of a teacher with a key: written as a
// regular activity, rejected, or not placed or non-regular (not a regular activity).
void expectReportAccountsForEveryEntry(const run::RunReport& report, const Document& out,
                                       const QString& work) {
    // All three counters are keyed by teacher abbreviation: report rejections, SOLUC entries, and
    // entries set aside.
    QHash<QString, int> rejectedOf, entriesOf, asideOf;
    // Only the two rejection kinds count. i.teacher is later looked up by PROFT's ABREV, so the
    // two must hold the same value.
    for (const run::ReportItem& i : report.items())
        if (i.kind == run::ReportKind::EntryRejectedUnit ||
            i.kind == run::ReportKind::EntryRejectedSubject)
            ++rejectedOf[i.teacher];
    for (const Row& e : rowsOf(work, QStringLiteral("SOLUC"))) {
        ++entriesOf[e["PROF"]];
        // DIA "0" marks an unplaced entry and a leading '#' on ASIG a non-regular one. Neither
        // becomes a regular activity, so both count as set aside.
        if (e["DIA"] == QLatin1String("0") || e["ASIG"].startsWith(u'#'))
            ++asideOf[e["PROF"]];
    }
    // One HORARIOS_REGULARES record per keyed teacher, in PROFT order, paired by position through
    // keyed.
    const NodeList regularGroups = out.recordsOf(QStringLiteral("HORARIOS_REGULARES"));
    int keyed = 0;
    for (const Row& t : rowsOf(work, QStringLiteral("PROFT"))) {
        // A teacher whose key is blank after trimming gets no group and does not advance keyed.
        if (t["X_EMPLEADO"].trimmed().isEmpty())
            continue;
        // ASSERT before indexing regularGroups[keyed].
        ASSERT_LT(keyed, regularGroups.size());
        const QString abbrev = t["ABREV"];
        const int written =
            int(regularGroups[keyed++].elementChildren(QStringLiteral("grupo_datos")).size());
        // Written + rejected + set aside must equal all entries. For example, 20 entries with 3
        // set aside and 1 rejected need 16 grupo_datos children.
        EXPECT_EQ(written + rejectedOf.value(abbrev) + asideOf.value(abbrev),
                  entriesOf.value(abbrev))
            << abbrev.toStdString();
    }
    // No regular group may be left over beyond the keyed teachers.
    EXPECT_EQ(keyed, regularGroups.size());
}

} // namespace

// The parameter is the scale of the generated school.
class EndToEnd : public ::testing::TestWithParam<double> {};

// Import of a generated school (codes from its CSV, its first two frames), a timetable
// over the tables the import wrote, and the export of that timetable: every teacher with
// an employee key comes back with all of their placed entries.
TEST_P(EndToEnd, ImportTimetableAndExport) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString docDir = dir.filePath(QStringLiteral("veltra"));
    const QString work = dir.filePath(QStringLiteral("TLTEMP"));
    ASSERT_TRUE(QDir().mkpath(work));
    // Fixed seed 5 for the school. The timetable below uses seed 9.
    const genschool::SchoolSummary school = genschool::writeSchool(docDir, GetParam(), 5);
    // An empty subject catalogue: every code comes from the subject's name.
    tables::CreateTable(dir.path(), tables::VELTMATERIAS::kName, tables::VELTMATERIAS::fields());
    // The working tables folder and the path of the subject catalogue table just created in the
    // temporary folder.
    const RunFolders folders{work, dir.filePath(QStringLiteral("VELTMATERIAS.DBF"))};

    // Supplies the document to import and runs the two callbacks when the import reaches the
    // offers step and the frame-choice step.
    ScriptedHost importHost;
    importHost.documents = {school.documentPath};
    const auto codes = readCodes(school.codesPath);
    // Applies the CSV's codes after recover(true), then requires that no key lacks a code and that
    // the step is complete.
    importHost.onCursos = [&](CursosLogic& d) {
        d.recover(true);
        d.applyCodes(codes);
        EXPECT_TRUE(d.keysLackingCodes().isEmpty());
        EXPECT_TRUE(d.completeOk());
    };
    importHost.onPlantillas = [&](PlantillasLogic& d) {
        // mid(0, 2) takes at most the first two frame codes, so a school with one frame passes
        // just that one.
        EXPECT_EQ(d.chooseByCodes(school.frameCodes.mid(0, 2)).status, PlantillasLogic::Choice::Ok);
    };
    run::RunState importState;
    // The same ScriptedHost serves as both host arguments.
    runImport(importHost, importHost, importState, folders);
    ASSERT_TRUE(importHost.errors.isEmpty())
        << importHost.errors.join(QLatin1Char('\n')).toStdString();
    // A resultValue of 1 is what this test takes as a successful import.
    ASSERT_EQ(importState.resultValue, 1);
    // The frame-choice step is shown once only when the school has more than one frame.
    EXPECT_EQ(importHost.plantillasShown, school.frameCodes.size() > 1 ? 1 : 0);

    // The timetable: placed entries name real slots, teachers are never in two places.
    const genschool::SolucSummary soluc = genschool::writeSoluc(work, 9);
    const QList<Row> asig = rowsOf(work, QStringLiteral("ASIGT"));
    const QList<Row> teachers = rowsOf(work, QStringLiteral("PROFT"));
    // The entry count must follow defaultEntries from the ASIGT and PROFT row counts the import
    // wrote.
    EXPECT_EQ(soluc.entries, genschool::defaultEntries(int(asig.size()), int(teachers.size())));
    EXPECT_GT(soluc.nonRegular, 0);
    EXPECT_GT(soluc.regular, soluc.nonRegular);
    // Slot and busy keys are "DIA/HORA/MARCO", assignment keys "CASIG/CGRUP". For example, day 2,
    // hour 3 of frame X gives "2/3/X".
    QSet<QString> slots, assignments, busy;
    for (const Row& r : rowsOf(work, QStringLiteral("DIASHORAST")))
        slots.insert(r["DIA"] + QLatin1Char('/') + r["HORA"] + QLatin1Char('/') + r["MARCO"]);
    for (const Row& r : asig)
        assignments.insert(r["CASIG"] + QLatin1Char('/') + r["CGRUP"]);
    QHash<QString, int> regularOf, nonRegularOf;
    int unplaced = 0;
    const QList<Row> entries = rowsOf(work, QStringLiteral("SOLUC"));
    ASSERT_EQ(entries.size(), soluc.entries);
    for (const Row& e : entries) {
        // Unplaced entries have no slot to check and only add to the unplaced count.
        if (e["DIA"] == QLatin1String("0")) {
            ++unplaced;
            continue;
        }
        const QString at = e["DIA"] + QLatin1Char('/') + e["HORA"] + QLatin1Char('/') + e["MARCO"];
        ASSERT_TRUE(slots.contains(at)) << at.toStdString();
        // The key "PROF@DIA/HORA/MARCO" catches a teacher placed twice in the same slot of the
        // same frame.
        ASSERT_FALSE(busy.contains(e["PROF"] + QLatin1Char('@') + at)) << e["PROF"].toStdString();
        busy.insert(e["PROF"] + QLatin1Char('@') + at);
        // A leading '#' marks a non-regular entry. Only regular entries with TAREA "1" must match
        // an ASIGT assignment through ASIG and CODGRUPO.
        if (e["ASIG"].startsWith(u'#')) {
            ++nonRegularOf[e["PROF"]];
        } else {
            ++regularOf[e["PROF"]];
            if (e["TAREA"] == QLatin1String("1")) {
                ASSERT_TRUE(assignments.contains(e["ASIG"] + QLatin1Char('/') + e["CODGRUPO"]));
            }
        }
    }
    EXPECT_EQ(unplaced, soluc.unplaced);

    // The export: one teacher group per teacher with a key, in PROFT order, in both
    // timetable groups, each with all of the teacher's entries.
    ScriptedHost exportHost;
    exportHost.documents = {school.documentPath};
    run::RunState exportState;
    // The export reads the same working folder the import and timetable filled.
    runExport(exportHost, exportState, folders);
    ASSERT_TRUE(exportHost.errors.isEmpty())
        << exportHost.errors.join(QLatin1Char('\n')).toStdString();
    // The export's output is written beside the input document, in docDir.
    const Document out =
        Document::loadTree(QDir(docDir).filePath(QStringLiteral("ResultadoTempolanveltra.xml")));
    ASSERT_TRUE(out.ok()) << out.errorString().toStdString();
    // Keys in PROFT order, skipping blank ones. The export's per-teacher records must follow this
    // order.
    QStringList keyed;
    for (const Row& t : teachers)
        if (!t["X_EMPLEADO"].trimmed().isEmpty())
            keyed << t["X_EMPLEADO"];
    EXPECT_EQ(keyed.size(), teachers.size() - school.teachersWithoutKey);
    // Regular activities with 12 items, counted across all teachers.
    int authorised = 0;
    // Non-regular groups first, then regular ones. Both need one record per keyed teacher.
    for (const QString group : {"HORARIOS_NO_REGULARES", "HORARIOS_REGULARES"}) {
        SCOPED_TRACE(group.toStdString());
        const NodeList perTeacher = out.recordsOf(group);
        ASSERT_EQ(perTeacher.size(), keyed.size());
        for (int i = 0; i < perTeacher.size(); ++i) {
            const NodeList items = dataItems(perTeacher[i]);
            // Item 0 of each per-teacher record is the employee key, at the same position as in
            // keyed.
            ASSERT_EQ(itemValue(items, 0), keyed[i]);
            // Finds the ABREV of the teacher with this key, or an empty string if none matches, to
            // look up the counts taken from SOLUC.
            const QString abbrev = [&] {
                for (const Row& t : teachers)
                    if (t["X_EMPLEADO"] == keyed[i])
                        return t["ABREV"];
                return QString();
            }();
            const NodeList activities =
                perTeacher[i].elementChildren(QStringLiteral("grupo_datos"));
            // "HORARIOS_NO_REGULARES" also ends with "_REGULARES", so the "NO_" test is what tells
            // the two groups apart.
            const bool regular = group.endsWith(QLatin1String("_REGULARES")) &&
                                 !group.contains(QLatin1String("NO_"));
            EXPECT_EQ(activities.size(), (regular ? regularOf : nonRegularOf).value(abbrev))
                << abbrev.toStdString();
            // registros must equal the number of activity children actually written.
            EXPECT_EQ(perTeacher[i].attribute(QStringLiteral("registros")),
                      QString::number(activities.size()));
            if (regular)
                for (const Node& a : activities)
                    authorised += dataItems(a).size() == 12;
        }
    }
    EXPECT_GT(authorised, 0) << "origin authorisations resolved through the catalogues";

    ASSERT_TRUE(exportHost.report.has_value());
    const run::RunReport& report = *exportHost.report;
    // The report must name each teacher without a key exactly once, matching the generator's
    // count.
    EXPECT_EQ(report.count(run::ReportKind::TeacherWithoutEmployee), school.teachersWithoutKey);
    expectReportAccountsForEveryEntry(report, out, work);
    // Everything the report names is written beside the document, for Notepad.
    const QString textPath = QDir(docDir).filePath(QStringLiteral("ResultadoTempolanveltra.txt"));
    // The text file exists exactly when the report has something to say.
    EXPECT_EQ(QFileInfo::exists(textPath), !report.empty());
    if (!report.empty()) {
        const QByteArray text = readFile(textPath);
        // The file begins with the UTF-8 byte-order mark EF BB BF.
        EXPECT_TRUE(text.startsWith("\xEF\xBB\xBF"));
        // Checks only the first 20 bytes of the UTF-8 report sentence, as a byte substring of the
        // file.
        EXPECT_TRUE(text.contains(exportHost.reportSentence.toUtf8().left(20)));
    }
}

// Three scales, each running the full import, timetable and export.
INSTANTIATE_TEST_SUITE_P(Scales, EndToEnd, ::testing::Values(0.1, 0.4, 1.0));

// The sample school with its shipped timetable: the export's report accounts for every
// entry, and says that the two teachers without an employee key were left out.
TEST(SampleSchool, ExportReportAccountsForEveryEntry) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // VT_SOURCE_DIR is a compile-time macro that locates the shipped sample files.
    const QString samples = QStringLiteral(VT_SOURCE_DIR "/samples/escuela");
    const QString work = dir.filePath(QStringLiteral("TLTEMP"));
    ASSERT_TRUE(QDir().mkpath(work));
    const QString doc = dir.filePath(QStringLiteral("veltra.xml"));
    // Works on a copy, because the export writes its result beside the document.
    ASSERT_TRUE(QFile::copy(samples + QStringLiteral("/veltra.xml"), doc));
    // Uses the subject catalogue from VT_PROGRAMS_DIR rather than an empty one.
    const RunFolders folders{work, QStringLiteral(VT_PROGRAMS_DIR "/VELTMATERIAS.DBF")};

    ScriptedHost importHost;
    importHost.documents = {doc};
    const auto codes = readCodes(samples + QStringLiteral("/codes.csv"));
    importHost.onCursos = [&](CursosLogic& d) {
        // recover(false) here, unlike the generated schools, before applying the sample's codes.
        d.recover(false);
        d.applyCodes(codes);
        EXPECT_TRUE(d.completeOk());
    };
    importHost.onPlantillas = [&](PlantillasLogic& d) {
        // The two frame codes of the sample school.
        EXPECT_EQ(d.chooseByCodes({QStringLiteral("1101"), QStringLiteral("1102")}).status,
                  PlantillasLogic::Choice::Ok);
    };
    run::RunState importState;
    runImport(importHost, importHost, importState, folders);
    ASSERT_EQ(importState.resultValue, 1) << importHost.errors.join(u'\n').toStdString();
    // The shipped timetable is copied into the working folder after the import, so the export
    // reads it in place of a generated one.
    ASSERT_TRUE(
        QFile::copy(samples + QStringLiteral("/SOLUC.DBF"), work + QStringLiteral("/SOLUC.DBF")));

    ScriptedHost exportHost;
    exportHost.documents = {doc};
    run::RunState exportState;
    runExport(exportHost, exportState, folders);
    ASSERT_EQ(exportState.resultValue, 1) << exportHost.errors.join(u'\n').toStdString();
    ASSERT_TRUE(exportHost.report.has_value());
    // The sample has exactly two teachers without an employee key.
    EXPECT_EQ(exportHost.report->count(run::ReportKind::TeacherWithoutEmployee), 2);
    const Document out =
        Document::loadTree(dir.filePath(QStringLiteral("ResultadoTempolanveltra.xml")));
    ASSERT_TRUE(out.ok());
    // The same accounting as the generated schools, applied to the shipped timetable.
    expectReportAccountsForEveryEntry(*exportHost.report, out, work);
}
