// The export run from the chooser to the saved file: header, file name, encoding,
// messages, the result value and the errors that end it.

#include "ExportFixture.h"
#include "OtherProcess.h"

#include <QRegularExpression>

using namespace export_fixture;

namespace {

// Two entries for ANA on day 1: a MAT lesson with group ESO1A in hour 1 and a #GUA task in hour 2,
// so both timetable groups receive entries.
QList<Row> smallTimetable() {
    return {
        {{"PROF", "ANA"},
         {"DIA", "1"},
         {"HORA", "1"},
         {"MARCO", "0"},
         {"ASIG", "MAT"},
         {"CODGRUPO", "ESO1A"}},
        {{"PROF", "ANA"},
         {"DIA", "1"},
         {"HORA", "2"},
         {"MARCO", "0"},
         {"ASIG", "#GUA"},
         {"TAREA", "#GUA"}},
    };
}

TEST_F(ExportTest, CompletedRunWritesTheHeaderBesideTheChosenFile) {
    School s;
    s.soluc = smallTimetable();
    s.write(work);
    // An output already in place must be overwritten by the completed run.
    testing_support::writeFile(output, "an older result"); // replaced
    const QByteArray inputBefore = testing_support::readFile(input);
    // Embedded is what makes a completed run close the window; the standalone test below leaves it
    // false and expects closed to stay 0.
    state.embedded = true;
    run();

    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join(" | ").toStdString();
    EXPECT_EQ(host.messages, QStringList({"Proceso finalizado"}));
    EXPECT_EQ(state.resultValue, 1);
    EXPECT_EQ(state.filenameXML, input);
    // Buttons are disabled once for the run, and the busy state returns to zero.
    EXPECT_EQ(host.buttonsDisabled, 1);
    EXPECT_EQ(host.closed, 1);
    EXPECT_EQ(host.busyDepth, 0);
    // The input must stay byte for byte the same; the result goes only to the output path.
    EXPECT_EQ(testing_support::readFile(input), inputBefore);
    // The window's lower strip follows the run's phases.
    EXPECT_EQ(host.steps, QStringList({"1/3 lectura de datos", "2/3 horarios no regulares",
                                       "3/3 horarios regulares"}));

    // Not const because on Windows the date is rewritten before the prefix check.
    QByteArray bytes = testing_support::readFile(output);
#ifdef Q_OS_WIN
    // Windows writes the date in the user's regional formats (tests/windows checks them).
    const QRegularExpression windowsDate(
        QStringLiteral("fecha=\"\\d{1,2}/\\d{1,2}/2024 9:05:03\""));
    // Only the first 200 bytes are searched, which is where the header's fecha lies.
    EXPECT_TRUE(windowsDate.match(QString::fromLatin1(bytes.left(200))).hasMatch())
        << bytes.left(200).toStdString();
    // Replacing the regional date with the fixed form lets the same exact prefix check run on
    // every platform.
    bytes = QString::fromLatin1(bytes)
                .replace(windowsDate, QStringLiteral("fecha=\"07/03/2024 09:05:03\""))
                .toLatin1();
#endif
    // No declaration in the input, none in the output; saved without indentation.
    EXPECT_TRUE(bytes.startsWith("<SERVICIO modulo=\"HORARIOS\" tipo=\"I\" autor=\"TEMPOLAN\" "
                                 "fecha=\"07/03/2024 09:05:03\"><BLOQUE_DATOS><grupo_datos "
                                 "seq=\"ANNO_ACADEMICO\"><dato nombre_dato=\"C_ANNO\">2018</dato>"
                                 "</grupo_datos><grupo_datos seq=\"HORARIOS_NO_REGULARES\""))
        << bytes.left(400).toStdString();
    const auto& doc = result();
    const auto root = doc.root();
    EXPECT_EQ(root.name(), "SERVICIO");
    // Four attributes, modulo, tipo, autor and fecha, matching the prefix checked above.
    ASSERT_EQ(root.attributeCount(), 4);
    EXPECT_EQ(root.childCount(), 1);
    const auto data = groups(doc.selectSingle("/SERVICIO/BLOQUE_DATOS"));
    ASSERT_EQ(data.size(), 3);
    EXPECT_EQ(data[0].attributeCount(), 1); // the year group has no registros
    EXPECT_EQ(items(data[0]), QStringList({"C_ANNO=2018"}));
    EXPECT_EQ(data[1].attribute("seq"), "HORARIOS_NO_REGULARES");
    EXPECT_EQ(data[2].attribute("seq"), "HORARIOS_REGULARES");
    // The same teacher under the same number in both groups.
    EXPECT_EQ(teachers(doc, "HORARIOS_REGULARES")[1].attribute("seq"),
              "HORARIO_REGULAR_PROFESOR_2");
    EXPECT_EQ(items(teachers(doc, "HORARIOS_REGULARES")[1]),
              items(teachers(doc, "HORARIOS_NO_REGULARES")[1]));
}

TEST_F(ExportTest, StandaloneRunKeepsTheWindowOpen) {
    School s;
    s.soluc = smallTimetable();
    s.write(work);
    // state.embedded keeps its default here, which is the only difference from the embedded run
    // above.
    run();
    EXPECT_EQ(state.resultValue, 1);
    EXPECT_EQ(host.buttonsDisabled, 1);
    EXPECT_EQ(host.closed, 0);
}

// The output follows the input's encoding and keeps whatever precedes the root. The declaration
// and comment are copied ahead of SERVICIO, and non-ASCII text is written as single bytes.
TEST_F(ExportTest, Iso88591InputGivesIso88591OutputWithItsDeclarationAndComment) {
    testing_support::writeFile(
        input, veltraDocument("2019", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                      "<!-- exportado por VELTRA -->\n"));
    School s;
    s.soluc = {{{"PROF", "ANA"},
                {"DIA", "1"},
                {"HORA", "1"},
                {"MARCO", "0"},
                {"ASIG", "#GUA"},
                {"TAREA", "#AÑO"}}};
    s.write(work);
    run();
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join(" | ").toStdString();
    const QByteArray bytes = testing_support::readFile(output);
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                 "<!-- exportado por VELTRA -->\n<SERVICIO "))
        << bytes.left(200).toStdString();
    // \xD1 is Ñ in ISO-8859-1 as one byte. It also shows that the task #AÑO loses its leading # in
    // X_ACTIVIDAD.
    EXPECT_TRUE(bytes.contains("<dato nombre_dato=\"X_ACTIVIDAD\">A\xD1O</dato>"));
    EXPECT_TRUE(bytes.contains("<dato nombre_dato=\"C_ANNO\">2019</dato>"));
}

// The year is the first data group's text with leading white space skipped, cut to its first four
// characters. So " 2018 " gives 2018, and "2019/2020" gives 2019. "17" stays 17 because it is
// shorter than four characters. An empty first item lets the next item's date give "01/0".
TEST_F(ExportTest, SchoolYearIsTakenAfterLeadingWhiteSpace) {
    // The year is the start of the first data group's whole text.
    const struct {
        QByteArray firstGroup;
        QString year;
    } cases[] = {
        {"<dato>2017</dato><dato>01/09/2017</dato>", "2017"},
        {"<dato> 2018 </dato>", "2018"},
        {"<dato>\n\t2019/2020</dato>", "2019"},
        {"<dato>17</dato>", "17"},
        {"<dato/><dato>01/09/2017</dato>", "01/0"},
    };
    School s;
    // Tables are written once; every case reuses them, and only the input changes.
    s.write(work);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstGroup.toStdString());
        // Bare dato elements without nombre_dato show that only the text counts, not the item's
        // name.
        testing_support::writeFile(input, "<SERVICIO><BLOQUE_DATOS><grupo_datos seq=\"A\">" +
                                              c.firstGroup +
                                              "</grupo_datos></BLOQUE_DATOS></SERVICIO>");
        run();
        ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join(" | ").toStdString();
        EXPECT_EQ(items(groups(result().selectSingle("/SERVICIO/BLOQUE_DATOS"))[0]),
                  QStringList({"C_ANNO=" + c.year}));
    }
}

TEST_F(ExportTest, IndentedInputTakesTheYearFromItsFirstGroup) {
    // A declaration and indentation between elements must still yield the year of the first
    // group's item.
    testing_support::writeFile(input, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                      "<SERVICIO>\n  <BLOQUE_DATOS>\n    <grupo_datos seq=\"A\">\n"
                                      "      <dato nombre_dato=\"C_ANNO\">2020</dato>\n"
                                      "    </grupo_datos>\n  </BLOQUE_DATOS>\n</SERVICIO>\n");
    School s;
    s.write(work);
    run();
    ASSERT_TRUE(host.errors.isEmpty()) << host.errors.join(" | ").toStdString();
    EXPECT_TRUE(
        testing_support::readFile(output).contains("<dato nombre_dato=\"C_ANNO\">2020</dato>"));
}

TEST_F(ExportTest, MissingChosenFile) {
    for (const bool embedded : {false, true}) {
        SCOPED_TRACE(embedded ? "embedded" : "standalone");
        // A fresh host and state in each case ensure no file chosen by an earlier run is
        // remembered.
        ScriptedHost h;
        run::RunState st;
        st.embedded = embedded;
        h.documents.push_back(std::nullopt); // cancelled on the first click
        runExportWith(h, st, RunFolders{work, {}}, opciones);
        EXPECT_EQ(h.messages, QStringList({"No existe archivo"}));
        // Embedded, the cancelled choice reports -1 and closes the window. Standalone, it reports
        // 0 and leaves the window open. In both cases the buttons are never disabled.
        EXPECT_EQ(st.resultValue, embedded ? -1 : 0);
        EXPECT_EQ(h.closed, embedded ? 1 : 0);
        EXPECT_EQ(h.buttonsDisabled, 0);
        EXPECT_EQ(h.busyDepth, 0);
    }
}

TEST_F(ExportTest, SecondClickAfterCancelRunsNormally) {
    School s;
    s.write(work);
    // The first run chooses the input, so a later cancelled choice has a file to fall back on.
    host.documents.push_back(input);
    runExportWith(host, state, RunFolders{work, {}}, opciones);
    ASSERT_TRUE(QFile::remove(output));
    // Cleared so the check sees only the second run's messages.
    host.messages.clear();
    host.documents.push_back(std::nullopt); // cancel: the last chosen file is used again
    runExportWith(host, state, RunFolders{work, {}}, opciones);
    EXPECT_EQ(host.messages, QStringList({"Proceso finalizado"}));
    EXPECT_TRUE(QFile::exists(output));
}

TEST_F(ExportTest, MissingPeriodosStopsWithoutWriting) {
    School s;
    s.withPeriodos = false;
    s.write(work);
    state.embedded = true;
    run();
    // Reported as a message rather than an error, so expectFailedWithoutOutput does not apply
    // here.
    EXPECT_EQ(
        host.messages,
        QStringList({"ATENCIÓN - PERIODOS.DBF No encontrado - Importe de nuevo XML de VELTRA."}));
    EXPECT_TRUE(host.errors.isEmpty());
    EXPECT_FALSE(QFile::exists(output));
    EXPECT_EQ(state.resultValue, 0);
    EXPECT_EQ(host.closed, 0);
    EXPECT_EQ(host.buttonsDisabled, 0);
    EXPECT_EQ(host.busyDepth, 0);
    // The tables were released: they open for exclusive use again.
    tables::Table t;
    EXPECT_NO_THROW(t.open(work, "SOLUC", tables::OpenMode::Exclusive));
}

TEST_F(ExportTest, MissingWorkingTableIsReportedBeforePeriodos) {
    School s;
    s.withPeriodos = false;
    s.write(work);
    // PERIODOS and ASIGT are both missing, and the single error must name ASIGT.
    tables::DeleteTable(work, "ASIGT");
    run();
    expectFailedWithoutOutput();
    EXPECT_TRUE(host.errors.value(0).contains("ASIGT", Qt::CaseInsensitive))
        << host.errors.value(0).toStdString();
}

TEST_F(ExportTest, DocumentWithoutDataBlockIsAnError) {
    School s;
    s.write(work);
    // Three inputs with no data group: an empty root, a data block holding only white space, and a
    // truncated document.
    for (const QByteArray& xml : {QByteArray("<SERVICIO/>"),
                                  QByteArray("<SERVICIO><BLOQUE_DATOS>\n</BLOQUE_DATOS>"
                                             "</SERVICIO>"),
                                  QByteArray("<SERVICIO><BLOQUE_DATOS>")}) {
        SCOPED_TRACE(xml.toStdString());
        // The host is reused across cases, and expectFailedWithoutOutput needs exactly one error,
        // so earlier errors are cleared.
        host.errors.clear();
        testing_support::writeFile(input, xml);
        run();
        expectFailedWithoutOutput();
        EXPECT_TRUE(host.errors.value(0).contains("datos.xml"))
            << host.errors.value(0).toStdString();
    }
}

// A value that is not a whole number ends the run; the message names the teacher, the
// entry and the value so the timetable can be mended.
TEST_F(ExportTest, ValuesThatAreNotWholeNumbersEndTheRun) {
    struct Case {
        const char* name;
        Row entry;
        QStringList mentions;
        std::function<void(School&)> change;
    };
    const Row base{{"PROF", "ANA"}, {"DIA", "1"},    {"HORA", "1"},
                   {"MARCO", "0"},  {"ASIG", "MAT"}, {"CODGRUPO", "ESO1A"}};
    // Copies base and overrides the given fields; for example, with({{"DIA","x"}}) gives ANA's MAT
    // entry on day x.
    auto with = [&](std::initializer_list<std::pair<const char*, const char*>> changes) {
        Row r = base;
        for (const auto& [k, v] : changes)
            r[k] = v;
        return r;
    };
    // An entry is "entrada 2" because the NOEMP entry comes first; 1001 is ANA's X_EMPLEADO. The
    // MINUTOS case uses a #GUA task entry, and its change makes slot 11's MINUTOS "abc". The
    // course offer case sets CCONCIERTO and gives ASIGT a CLAVECURSO of X12. The activity case
    // uses TAREA LIB.
    const std::vector<Case> cases = {
        {"DIA", with({{"DIA", "x"}}), {"SOLUC", "DIA", "«x»", "ANA", "1001", "entrada 2"}, {}},
        {"HORA", with({{"HORA", "?"}}), {"SOLUC", "HORA", "«?»", "ANA", "entrada 2"}, {}},
        {"MINUTOS",
         with({{"ASIG", "#GUA"}, {"TAREA", "#GUA"}}),
         {"DIASHORAST", "MINUTOS", "«abc»", "ANA", "entrada 2"},
         [](School& s) { s.diashorast[0]["MINUTOS"] = "abc"; }},
        {"HORADESDE",
         base,
         {"DIASHORAST", "HORADESDE", "«ab:cd»", "ANA", "entrada 2"},
         [](School& s) { s.diashorast[0]["HORADESDE"] = "ab:cd"; }},
        {"course offer key",
         with({{"CCONCIERTO", "CONC"}}),
         {"CUR_NIV_C", "«X12»", "ANA", "entrada 2"},
         [](School& s) { s.asigt[0]["CLAVECURSO"] = "X12"; }},
        {"activity key",
         with({{"CCONCIERTO", "CONC"}, {"TAREA", "LIB"}}),
         {"AUTORIZA_C", "«LIB»", "ANA", "entrada 2"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case keeps one case's tables out of the next; it is removed when the
        // iteration ends.
        QTemporaryDir other;
        work = other.filePath("TLTEMP");
        QDir().mkpath(work);
        host = ScriptedHost();
        School s;
        // The first entry belongs to a teacher that is not exported: never looked at.
        s.soluc = {{{"PROF", "NOEMP"}, {"DIA", "?"}, {"HORA", "?"}}, c.entry};
        if (c.change)
            c.change(s);
        s.write(work);
        run();
        expectFailedWithoutOutput();
        for (const QString& m : c.mentions)
            EXPECT_TRUE(host.errors.value(0).contains(m))
                << m.toStdString() << " not in: " << host.errors.value(0).toStdString();
        // The failed run must have released SOLUC so it opens for exclusive use again.
        tables::Table t;
        EXPECT_NO_THROW(t.open(work, "SOLUC", tables::OpenMode::Exclusive));
    }
}

// Tempolan's SOLUC may hold DIA and HORA in numeric fields; the store writes text fields,
// so their descriptors are turned into numeric ones afterwards, keeping the bytes.
void makeNumeric(const QString& path, const QList<QByteArray>& names) {
    // Rewrites the file in place. The loop walks 48-byte blocks from offset 68 until a '\r' byte
    // or the end of the data. For each block whose zero-terminated leading name is in names, it
    // sets byte 32 of the block to 'N' and byte 34 to 0.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    for (int at = 68; at + 48 <= bytes.size() && bytes.at(at) != '\r'; at += 48) {
        if (names.contains(QByteArray(bytes.constData() + at))) {
            bytes[at + 32] = 'N';
            bytes[at + 34] = 0; // no decimals
        }
    }
    f.seek(0);
    // The array keeps its length, so writing over from the start leaves no stale tail behind.
    f.write(bytes);
}

// With numeric DIA and HORA, values are converted only for entries the export reads. NOEMP's entry
// and ANA's day 0 entry are passed over, so their letters raise no error. LUI's entry with HORA h
// does end the run.
TEST_F(ExportTest, NumbersOfSolucAreConvertedOnlyWhereTheyAreRead) {
    struct Case {
        const char* name;
        QList<Row> soluc;
        QStringList mentions; // of the error; none: the run completes
    };
    const Row ana{{"PROF", "ANA"}, {"DIA", "1"},    {"HORA", "1"},
                  {"MARCO", "0"},  {"ASIG", "MAT"}, {"CODGRUPO", "ESO1A"}};
    const Case cases[] = {
        {"teacher not exported, and an unplaced entry",
         {{{"PROF", "NOEMP"}, {"DIA", "x"}, {"HORA", "y"}},
          {{"PROF", "ANA"}, {"DIA", "0"}, {"HORA", "z"}},
          ana},
         {}},
        {"a placed entry",
         {ana, {{"PROF", "LUI"}, {"DIA", "1"}, {"HORA", "h"}, {"ASIG", "MAT"}}},
         {"SOLUC", "HORA", "«h»", "entrada 2", "LUI", "1002"}},
        {"the day of an exported teacher's entry",
         {{{"PROF", "LUI"}, {"DIA", "d"}, {"HORA", "1"}}},
         {"SOLUC", "DIA", "«d»", "entrada 1", "LUI", "1002"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir other;
        work = other.filePath("TLTEMP");
        QDir().mkpath(work);
        host = ScriptedHost();
        // State and output are reset too, since a completed case writes the output and sets
        // resultValue to 1.
        state = run::RunState();
        QFile::remove(output);
        School s;
        s.soluc = c.soluc;
        s.write(work);
        // Applied after write(), so the store first creates text fields and only their descriptors
        // change afterwards.
        makeNumeric(work + "/SOLUC.DBF", {"DIA", "HORA"});
        run();
        if (c.mentions.isEmpty()) {
            EXPECT_TRUE(host.errors.isEmpty()) << host.errors.join(" | ").toStdString();
            EXPECT_TRUE(QFile::exists(output));
            continue;
        }
        expectFailedWithoutOutput();
        for (const QString& m : c.mentions)
            EXPECT_TRUE(host.errors.value(0).contains(m))
                << m.toStdString() << " not in: " << host.errors.value(0).toStdString();
    }
}

// Control characters in a value end the run. The error names the output item, the table and field
// the value came from, the entry and teacher, and the code point as U+XXXX. For example, U+0001 in
// ANA's F_TOMAPOS gives "PROFT.F_TOMAPOS del profesor ANA".
TEST_F(ExportTest, ValueXmlCannotCarryNamesWhereItComesFrom) {
    struct Case {
        const char* name;
        std::function<void(School&)> change;
        QStringList mentions;
    };
    const Case cases[] = {
        {"teacher's date",
         [](School& s) { s.proft[0]["F_TOMAPOS"] = QStringLiteral("01/09\u0001"); },
         {"F_TOMAPOS", "PROFT.F_TOMAPOS del profesor ANA", "U+0001"}},
        {"room of an entry",
         [](School& s) { s.soluc[0]["AULA"] = QStringLiteral("A\u0002"); },
         {"X_DEPENDENCIA", "SOLUC.AULA", "entrada 1 de SOLUC", "ANA", "U+0002"}},
        {"unit of a group",
         [](School& s) { s.grupost[0]["CLAVE"] = QStringLiteral("U\u0003"); },
         {"X_UNIDAD", "GRUPOST.CLAVE", "entrada 1 de SOLUC", "ANA", "U+0003"}},
        {"activity of a non-regular entry",
         [](School& s) { s.soluc[1]["TAREA"] = QStringLiteral("#GU\u0004"); },
         {"X_ACTIVIDAD", "SOLUC.TAREA", "entrada 2 de SOLUC", "ANA", "U+0004"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir other;
        work = other.filePath("TLTEMP");
        QDir().mkpath(work);
        host = ScriptedHost();
        School s;
        s.soluc = smallTimetable();
        c.change(s);
        s.write(work);
        run();
        expectFailedWithoutOutput();
        for (const QString& m : c.mentions)
            EXPECT_TRUE(host.errors.value(0).contains(m))
                << m.toStdString() << " not in: " << host.errors.value(0).toStdString();
    }
}

TEST_F(ExportTest, SolucHeldByAnotherProcess) {
    School s;
    s.soluc = smallTimetable();
    s.write(work);

    // Tempolan stands in: it holds SOLUC for exclusive use while the export runs.
    testing_support::OtherProcess tempolan(work, QStringLiteral("SOLUC"), "exclusive", "hold");
    // The run starts only once the helper reports the table as held, so the export meets a table
    // already taken.
    ASSERT_EQ(tempolan.report(), QStringLiteral("held"));
    run();
    // Released right after the run; the checks that follow need only the host's records and the
    // output path.
    tempolan.release();

    expectFailedWithoutOutput();
    EXPECT_TRUE(host.errors.value(0).contains("SOLUC", Qt::CaseInsensitive))
        << host.errors.value(0).toStdString();
}

} // namespace
