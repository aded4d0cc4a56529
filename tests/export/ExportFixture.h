/*
 * Builds scratch working folders and an input document for export-run tests, and gives helpers to
 * read the result back. School holds one row list per working table, filled with a small default
 * school, and write() lays each list down through writeTable, which recreates the table and
 * appends the rows field by field. ExportTest creates a temporary folder holding the input
 * document and sets LC_ALL to "C" for each test. Its run() queues the input as the chosen document
 * and calls runExportWith with a fixed clock. After a run, result() loads the output into the
 * fixture's own Document, and items, groups, teachers and regular turn nodes into string lists
 * that tests compare.
 */
#pragma once

// Small working folders for the export: the tables the import leaves, with the import's
// layouts, and a SOLUC as Tempolan writes it, all through the table store.

#include "TestSupport.h"

#include "exchange/ExchangeDocument.h"
#include "export/ExportInternal.h"
#include "export/ExportRun.h"
#include "tables/Table.h"
#include "tables/WorkingTables.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>

namespace export_fixture {

using tables::FieldDef;
using tables::FieldType;

// The regional settings the header date is formatted with, for one scope: LC_ALL set to
// `name`; the variables as they were afterwards.
class ScopedTimeLocale {
public:
    // Records whether each variable in kVariables is set, and its value, before changing any of
    // them. It then clears LC_TIME and LANG and sets LC_ALL, so the destructor can put back
    // exactly what it found.
    explicit ScopedTimeLocale(const char* name) {
        for (const char* v : kVariables)
            saved_.append({v, qEnvironmentVariableIsSet(v), qgetenv(v)});
        qunsetenv("LC_TIME");
        qunsetenv("LANG");
        qputenv("LC_ALL", QByteArray(name));
    }
    // A variable that was set gets its old value back; one that was not set is unset again rather
    // than left with the scoped value.
    ~ScopedTimeLocale() {
        for (const Saved& s : saved_) {
            if (s.set)
                qputenv(s.name, s.value);
            else
                qunsetenv(s.name);
        }
    }
    // Copying is deleted because each copy would restore the saved variables again when destroyed.
    ScopedTimeLocale(const ScopedTimeLocale&) = delete;
    ScopedTimeLocale& operator=(const ScopedTimeLocale&) = delete;

private:
    static constexpr const char* kVariables[] = {"LC_ALL", "LC_TIME", "LANG"};
    // The set flag separates an unset variable from one set to an empty value, which qgetenv alone
    // returns the same way.
    struct Saved {
        const char* name;
        bool set;
        QByteArray value;
    };
    QList<Saved> saved_;
};

// One row: field name -> value as text; fields left out stay empty.
using Row = QHash<QString, QString>;

inline void writeTable(const QString& folder, const QString& name, const QList<FieldDef>& fields,
                       const QList<Row>& rows) {
    // Deleting first means a test that rewrites a folder starts from no records and from the
    // fields given now.
    tables::DeleteTable(folder, name);
    tables::CreateTable(folder, name, fields);
    tables::Table t;
    t.open(folder, name, tables::OpenMode::Exclusive);
    for (const Row& row : rows) {
        t.append();
        for (const FieldDef& f : fields) {
            const auto it = row.constFind(f.name);
            if (it == row.cend() || (f.type != FieldType::Text && it->isEmpty()))
                continue;
            switch (f.type) {
            case FieldType::Text:
                t.setText(f.name, *it);
                break;
            case FieldType::Integer:
                t.setInt(f.name, it->toInt());
                break;
            case FieldType::Float:
                t.setFloat(f.name, it->toDouble());
                break;
            case FieldType::Boolean:
                t.setBool(f.name, *it == QLatin1String("T"));
                break;
            }
        }
        // Each record is posted before the next append.
        t.post();
    }
    t.close();
}

// Default school with edge cases that tests rely on. NOEMP's X_EMPLEADO is only spaces. ESO2A
// points to course 600, which cursost lacks. The second ASIGT row has empty keys. DIASHORAST slot
// 21 ends before it starts, with MINUTOS -30. Two rows share DIHO 34 with different MARCO and
// MARCOXML. Tests change single fields before write().
struct School {
    // False leaves PERIODOS unwritten, which the run reports before writing anything.
    bool withPeriodos = true;
    QList<Row> periodos{
        {{"CURSOANNO", "2018"}, {"F_INICIO", "01/09/2018"}, {"F_FIN", "30/06/2019"}}};
    QList<Row> cursost{{{"CLAVE", "500"}, {"NIVEL", "ESO"}, {"CURSO", "1"}, {"ESTUD", "ESO 1"}}};
    QList<Row> aulat{{{"ABREV", "A1"}, {"NOMBRE", "Aula 1"}, {"DEPCENTRO", "A1"}}};
    QList<Row> proft{
        {{"ABREV", "ANA"}, {"X_EMPLEADO", "1001"}, {"F_TOMAPOS", "01/09/2015"}},
        {{"ABREV", "NOEMP"}, {"X_EMPLEADO", "   "}, {"F_TOMAPOS", "01/09/2010"}},
        {{"ABREV", "LUI"}, {"X_EMPLEADO", "1002"}, {"F_TOMAPOS", "15/10/2016"}},
    };
    QList<Row> grupost{
        {{"ABREV", "ESO1A"}, {"CLAVE", "U1"}, {"CLAVECURSO", "500"}, {"MARCO", "0"}},
        {{"ABREV", "ESO2A"}, {"CLAVE", "U2"}, {"CLAVECURSO", "600"}, {"MARCO", "0"}},
    };
    QList<Row> asignomt{
        {{"COD", "MAT"}, {"NOMBRE", "Matemáticas"}, {"ESTAREA", "F"}},
        {{"COD", "LEN"}, {"NOMBRE", "Lengua"}, {"ESTAREA", "F"}},
        {{"COD", "#GUA"}, {"CODTAREA", "#GUA"}, {"ESTAREA", "T"}, {"R_UNI_MAT", "NN"}},
    };
    QList<Row> asignomt2{
        {{"COD", "MAT"}, {"OFERTAMATRI", "500"}, {"MATERIA", "M999"}},
        {{"COD", "LEN"}, {"OFERTAMATRI", "600"}, {"MATERIA", "L200"}},
    };
    QList<Row> asigt{
        {{"CASIG", "MAT"}, {"CGRUP", "ESO1A"}, {"CLAVE", "M100"}, {"CLAVECURSO", "500"}},
        {{"CASIG", "LEN"}, {"CGRUP", "ESO2A"}, {"CLAVE", ""}, {"CLAVECURSO", ""}},
    };
    // Tests that alter a slot use diashorast[0], the day 1, hour 1 row (DIHO 11) that entries with
    // DIA 1 and HORA 1 fall on.
    QList<Row> diashorast{
        {{"DIHO", "11"},
         {"CODDIHO", "T11"},
         {"DIA", "1"},
         {"HORA", "1"},
         {"HORADESDE", "08:30"},
         {"HORAHASTA", "09:25"},
         {"MINUTOS", "55"},
         {"MARCO", "0"},
         {"MARCOXML", "M1"}},
        {{"DIHO", "12"},
         {"CODDIHO", "T12"},
         {"DIA", "1"},
         {"HORA", "2"},
         {"HORADESDE", "09:25"},
         {"HORAHASTA", "10:20"},
         {"MINUTOS", "55"},
         {"MARCO", "0"},
         {"MARCOXML", "M1"}},
        {{"DIHO", "21"},
         {"CODDIHO", "T21"},
         {"DIA", "2"},
         {"HORA", "1"},
         {"HORADESDE", "08:00"},
         {"HORAHASTA", "07:30"},
         {"MINUTOS", "-30"},
         {"MARCO", "0"},
         {"MARCOXML", "M1"}},
        {{"DIHO", "34"},
         {"CODDIHO", "T34A"},
         {"DIA", "3"},
         {"HORA", "4"},
         {"HORADESDE", "11:00"},
         {"HORAHASTA", "11:55"},
         {"MINUTOS", "55"},
         {"MARCO", "0"},
         {"MARCOXML", "M1"}},
        {{"DIHO", "34"},
         {"CODDIHO", "T34B"},
         {"DIA", "3"},
         {"HORA", "4"},
         {"HORADESDE", "16:00"},
         {"HORAHASTA", "16:30"},
         {"MINUTOS", "30"},
         {"MARCO", "1"},
         {"MARCOXML", "M2"}},
    };
    // nullopt: the table's file does not exist.
    std::optional<QList<Row>> origenes = QList<Row>{{{"X_CATORIHOR", "7"}, {"C_ORIHOR", "CONC"}}};
    // Each optional table is written only when set. nullopt leaves its file absent, while an empty
    // list writes a table with no records.
    std::optional<QList<Row>> curniv =
        QList<Row>{{{"X_OFERTAMATRIG", "500"}, {"X_NIVCONPAGLEG", "40"}}};
    // X_CATORIHOR 7 matches the origenes row and X_NIVCONPAGLEG 40 matches the curniv row for
    // offer 500, so the three rows link up.
    std::optional<QList<Row>> autoriza = QList<Row>{{{"X_ORIHORACTETP", "9001"},
                                                     {"X_ACTIVIDAD", "1"},
                                                     {"X_CATORIHOR", "7"},
                                                     {"X_NIVCONPAGLEG", "40"}}};

    // SOLUC with DIA and HORA as character fields (false) or as numeric fields (true).
    bool numericSoluc = false;
    // Empty by default; each test fills it with the timetable entries it needs.
    QList<Row> soluc;

    // Writes the tables in a fixed order. PERIODOS and the three optional tables can be skipped,
    // and SOLUC's DIA and HORA layout follows numericSoluc. Each table is rebuilt from nothing, so
    // a second write() into the same folder replaces all rows.
    void write(const QString& folder) const {
        if (withPeriodos)
            writeTable(folder, tables::PERIODOS::kName, tables::PERIODOS::fields(), periodos);
        writeTable(folder, tables::CURSOST::kName, tables::CURSOST::fields(), cursost);
        writeTable(folder, tables::ASIGNOMT::kName, tables::ASIGNOMT::fields(), asignomt);
        writeTable(folder, tables::ASIGNOMT2::kName, tables::ASIGNOMT2::fields(), asignomt2);
        writeTable(folder, tables::PROFT::kName, tables::PROFT::fields(), proft);
        writeTable(folder, tables::AULAT::kName, tables::AULAT::fields(), aulat);
        writeTable(folder, tables::GRUPOST::kName, tables::GRUPOST::fields(), grupost);
        writeTable(folder, tables::ASIGT::kName, tables::ASIGT::fields(), asigt);
        writeTable(folder, tables::DIASHORAST::kName, tables::DIASHORAST::fields(), diashorast);
        if (origenes)
            writeTable(folder, tables::ORIGENES_C::kName, tables::ORIGENES_C::fields(), *origenes);
        if (curniv)
            writeTable(folder, tables::CUR_NIV_C::kName, tables::CUR_NIV_C::fields(), *curniv);
        if (autoriza)
            writeTable(folder, tables::AUTORIZA_C::kName, tables::AUTORIZA_C::fields(), *autoriza);
        using tables::SOLUC::DayAndSlot;
        writeTable(folder, tables::SOLUC::kName,
                   tables::SOLUC::fields(numericSoluc ? DayAndSlot::Numeric : DayAndSlot::Text),
                   soluc);
    }
};

// An exchange document as Veltra exports it, with the school year first.
inline QByteArray veltraDocument(const QByteArray& year = " 2018 ", const QByteArray& prolog = {}) {
    // Concatenates the bytes without any escaping, so year and prolog go in verbatim. The default
    // year keeps its surrounding spaces, which the run is expected to skip. prolog can carry a
    // declaration and a comment placed before the root.
    return prolog +
           "<SERVICIO modulo=\"EXPORTACION\" tipo=\"E\" autor=\"VELTRA\">"
           "<BLOQUE_DATOS><grupo_datos seq=\"ANNO\"><dato nombre_dato=\"C_ANNO\">" +
           year +
           "</dato><dato nombre_dato=\"F_INICIO\">01/09/2018</dato>"
           "<dato nombre_dato=\"F_FIN\">30/06/2019</dato></grupo_datos>"
           "<grupo_datos seq=\"MATERIAS\" registros=\"1\"><grupo_datos>"
           "<dato nombre_dato=\"X_OFERTAMATRIG\">500</dato></grupo_datos></grupo_datos>"
           "</BLOQUE_DATOS></SERVICIO>\n";
}

// A scratch working folder with the chosen document datos.xml in a VELTRA folder.
class ExportTest : public ::testing::Test {
protected:
    // Deleted with its contents when the fixture is destroyed, taking input and output with it.
    QTemporaryDir dir;
    // The working folder given to the run; some tests point it at another temporary folder per
    // case while input and output stay here.
    QString work;
    QString input;
    QString output;
    // Tests check its messages, errors, steps and counters. Its documents queue supplies what the
    // chooser returns, with std::nullopt meaning a cancelled choice.
    ScriptedHost host;
    // Carries embedded into the run and resultValue and filenameXML out. It persists across runs
    // in one test unless a test replaces it.
    run::RunState state;

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        work = dir.filePath("TLTEMP");
        QDir().mkpath(work);
        input = dir.filePath("TLTEMP/VELTRA/datos.xml");
        // The output path sits in the same folder as the input; tests check whether it exists.
        output = dir.filePath("TLTEMP/VELTRA/ResultadoTempolandatos.xml");
        testing_support::writeFile(input, veltraDocument());
        // Sets the time locale for every test so that header date formatting does not depend on
        // the machine running the tests.
        timeLocale.emplace("C");
    }
    // Resetting the optional runs the destructor, so the next test starts with the environment it
    // would have had.
    void TearDown() override { timeLocale.reset(); }
    // A fixed moment for the header's `fecha`.
    const OpcionesExport opciones{
        [] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3), Qt::UTC); }};
    std::optional<ScopedTimeLocale> timeLocale;

    // Each call queues one more chosen document, so a test that runs several times queues the
    // input once per run.
    void run() {
        host.documents.push_back(input);
        runExportWith(host, state, RunFolders{work, {}}, opciones);
    }

    // The run ended with one error report and left nothing behind.
    void expectFailedWithoutOutput() {
        // Joining every message into the failure text shows what the run reported when the error
        // count is not one.
        EXPECT_EQ(host.errors.size(), 1) << host.messages.join(" | ").toStdString();
        EXPECT_FALSE(QFile::exists(output));
        EXPECT_EQ(state.resultValue, 0);
        EXPECT_EQ(host.busyDepth, 0);
        EXPECT_EQ(host.buttonsDisabled, 0);
        EXPECT_EQ(host.closed, 0);
        EXPECT_FALSE(host.messages.contains("Proceso finalizado"));
    }

    // The saved output, held by the fixture so that its nodes stay valid.
    exchange::Document out;
    // Reloads the output file on every call and stores it in out; nodes from the returned Document
    // depend on out staying alive. A failed load is reported through EXPECT but still returned.
    const exchange::Document& result() {
        out = exchange::Document::loadTree(output);
        EXPECT_TRUE(out.ok()) << out.errorString().toStdString();
        return out;
    }
};

// "NAME=value" for every data item of a group, in order.
inline QStringList items(const exchange::Node& group) {
    // Items keep document order, so a comparison also catches reordered items.
    QStringList r;
    for (const auto& d : group.elementChildren("dato"))
        r << d.attribute("nombre_dato") + "=" + d.text();
    return r;
}

inline QList<exchange::Node> groups(const exchange::Node& group) {
    return group.elementChildren("grupo_datos");
}

// The teacher groups of one of the two timetable groups.
inline QList<exchange::Node> teachers(const exchange::Document& d, const QString& seq) {
    // Selects the grupo_datos children of the top-level group whose seq matches. seq is pasted
    // into the path unescaped, so it should not contain a double quote.
    return d.select("/SERVICIO/BLOQUE_DATOS/grupo_datos[@seq=\"" + seq + "\"]/grupo_datos");
}

// The items of a regular activity group, with the periods of the base school.
inline QStringList regular(const QString& dia, const QString& tramo, const QString& aula,
                           const QString& unidad, const QString& oferta, const QString& materia,
                           int ini, int fin, const QString& actividad,
                           const QString& autorizacion = {}) {
    // Items appear in a fixed order and compare in that order. F_INICIO and F_FIN are the dates of
    // School's default periodos row. X_ORIHORACTETP is added last only when an authorisation is
    // given; for example, passing "9001" ends the list with X_ORIHORACTETP=9001.
    QStringList r{"N_DIASEMANA=" + dia,
                  "X_TRAMO=" + tramo,
                  "X_DEPENDENCIA=" + aula,
                  "X_UNIDAD=" + unidad,
                  "X_OFERTAMATRIG=" + oferta,
                  "X_MATERIAOMG=" + materia,
                  "F_INICIO=01/09/2018",
                  "F_FIN=30/06/2019",
                  "N_HORINI=" + QString::number(ini),
                  "N_HORFIN=" + QString::number(fin),
                  "X_ACTIVIDAD=" + actividad};
    if (!autorizacion.isEmpty())
        r << "X_ORIHORACTETP=" + autorizacion;
    return r;
}

} // namespace export_fixture
