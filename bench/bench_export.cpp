// The export run on a large school: a 50,000-entry SOLUC, hundreds of teachers and
// groups, thousands of assignments, two frames of slots and the catalogues.

#include "export/ExportRun.h"
#include "tables/Table.h"
#include "tables/WorkingTables.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

namespace {

using tables::FieldDef;

// A RunHost that needs no window. It always hands back the document the benchmark set, answers yes
// to every question and ignores messages. Errors are counted and printed to stderr, so a failing
// run is still visible while the rest stays silent.
class QuietHost : public RunHost {
public:
    QString document;
    int errors = 0;
    std::optional<QString> chooseDocument() override { return document; }
    void showMessage(const QString&) override {}
    bool askOkCancel(const QString&, const QString&) override { return true; }
    void reportError(const QString& text) override {
        ++errors;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    void setBusy(bool) override {}
    void closeMainWindow() override {}
    void disableRunButtons() override {}
};

// Sizes of the catalogues. SOLUC entries name teachers, groups and subjects by index modulo these
// counts, so every P, G and S code they use is a row created below.
constexpr int kTeachers = 400;
constexpr int kGroups = 300;
constexpr int kSubjects = 400;
constexpr int kActivities = 100;
constexpr int kSlots = 8; // per day and frame

// Builds a working folder TLTEMP and a small input document inside a temporary folder.
// QTemporaryDir deletes everything when the object goes, so an instance must outlive every run
// that reads it.
struct LargeSchool {
    QTemporaryDir dir;
    QString work;
    QString input;

    explicit LargeSchool(int entries) {
        work = dir.filePath("TLTEMP");
        QDir().mkpath(work);
        input = dir.filePath("datos.xml");
        QFile f(input);
        if (f.open(QIODevice::WriteOnly))
            f.write("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<SERVICIO><BLOQUE_DATOS>"
                    "<grupo_datos seq=\"A\"><dato nombre_dato=\"C_ANNO\">2018</dato>"
                    "</grupo_datos></BLOQUE_DATOS></SERVICIO>\n");

        using tables::Table;
        // Deletes any table of that name first, so the table starts empty. It then creates the
        // table with the given fields, opens it exclusively, lets fill append the rows and closes
        // it.
        auto create = [&](const QString& name, const QList<FieldDef>& fields, auto&& fill) {
            tables::DeleteTable(work, name);
            tables::CreateTable(work, name, fields);
            Table t;
            t.open(work, name, tables::OpenMode::Exclusive);
            fill(t);
            t.close();
        };
        // Appends one record, sets each named field from text, then posts it.
        auto row = [](Table& t, std::initializer_list<std::pair<const char*, QString>> values) {
            t.append();
            for (const auto& [k, v] : values)
                t.setText(QString::fromLatin1(k), v);
            t.post();
        };

        // The single period's year, 2018, matches C_ANNO in the document written above.
        create(tables::PERIODOS::kName, tables::PERIODOS::fields(), [&](Table& t) {
            row(t, {{"CURSOANNO", "2018"}, {"F_INICIO", "01/09/2018"}, {"F_FIN", "30/06/2019"}});
        });
        create(tables::CURSOST::kName, tables::CURSOST::fields(), [&](Table&) {});
        create(tables::AULAT::kName, tables::AULAT::fields(), [&](Table&) {});
        create(tables::PROFT::kName, tables::PROFT::fields(), [&](Table& t) {
            for (int i = 0; i < kTeachers; ++i)
                row(t, {{"ABREV", QString("P%1").arg(i)},
                        {"X_EMPLEADO", QString::number(10000 + i)},
                        {"F_TOMAPOS", "01/09/2010"}});
        });
        // CLAVECURSO cycles through the 30 offerings 700 to 729 that CUR_NIV_C lists: for example,
        // G31 gets 701.
        create(tables::GRUPOST::kName, tables::GRUPOST::fields(), [&](Table& t) {
            for (int g = 0; g < kGroups; ++g)
                row(t, {{"ABREV", QString("G%1").arg(g)},
                        {"CLAVE", QString::number(5000 + g)},
                        {"CLAVECURSO", QString::number(700 + g % 30)}});
        });
        // There are 400 subjects, then 100 activities. Odd-numbered activities get a "#" prefix:
        // a=1 gives "#101" and a=2 gives "102". SOLUC takes its activities from the odd "#" codes
        // and its tasks from the even plain codes.
        create(tables::ASIGNOMT::kName, tables::ASIGNOMT::fields(), [&](Table& t) {
            for (int s = 0; s < kSubjects; ++s)
                row(t, {{"COD", QString("S%1").arg(s)}});
            for (int a = 0; a < kActivities; ++a) {
                const QString cod = (a % 2 ? "#" : "") + QString::number(100 + a);
                row(t, {{"COD", cod}, {"CODTAREA", cod}, {"R_UNI_MAT", "SN"}});
            }
        });
        // Each subject is offered in the 10 offerings 700, 703, …, 727, which makes 4,000 rows.
        create(tables::ASIGNOMT2::kName, tables::ASIGNOMT2::fields(), [&](Table& t) {
            for (int s = 0; s < kSubjects; ++s)
                for (int o = 0; o < 30; o += 3)
                    row(t, {{"COD", QString("S%1").arg(s)},
                            {"OFERTAMATRI", QString::number(700 + o)},
                            {"MATERIA", QString::number(90000 + s)}});
        });
        // Each subject goes to every 17th group, starting at s%7. For s=0 that is G0, G17, …,
        // G289, which is 18 groups. Every start from 0 to 6 gives 18 groups, so the table holds
        // 7,200 rows.
        create(tables::ASIGT::kName, tables::ASIGT::fields(), [&](Table& t) {
            for (int s = 0; s < kSubjects; ++s)
                for (int g = s % 7; g < kGroups; g += 17)
                    row(t, {{"CASIG", QString("S%1").arg(s)},
                            {"CGRUP", QString("G%1").arg(g)},
                            {"CLAVE", QString::number(90000 + s)},
                            {"CLAVECURSO", QString::number(700 + g % 30)}});
        });
        // 7 days × 2 frames × 8 slots gives 112 rows. Frame 0 starts at minute 480 and frame 1 at
        // minute 900, with 55-minute slots back to back.
        create(tables::DIASHORAST::kName, tables::DIASHORAST::fields(), [&](Table& t) {
            for (int d = 1; d <= 7; ++d)
                for (int m = 0; m < 2; ++m)
                    for (int h = 1; h <= kSlots; ++h) {
                        // For example, m=1, h=3 gives 900 + 110 = 1010, written as "16:50", and
                        // the slot ends at 1065, written as "17:45".
                        const int begin = (m ? 900 : 480) + (h - 1) * 55;
                        auto hhmm = [](int v) {
                            return QString("%1:%2")
                                .arg(v / 60, 2, 10, QChar('0'))
                                .arg(v % 60, 2, 10, QChar('0'));
                        };
                        // DIHO holds only the day and slot digits, while CODDIHO also encodes the
                        // frame: d=2, m=1, h=3 gives 253.
                        row(t, {{"DIHO", QString("%1%2").arg(d).arg(h)},
                                {"CODDIHO", QString::number(d * 100 + m * 50 + h)},
                                {"DIA", QString::number(d)},
                                {"HORA", QString::number(h)},
                                {"HORADESDE", hhmm(begin)},
                                {"HORAHASTA", hhmm(begin + 55)},
                                {"MINUTOS", "55"},
                                {"MARCO", QString::number(m)}});
                    }
        });
        // The 20 origins O0 to O19 are the codes that SOLUC's CCONCIERTO field uses.
        create(tables::ORIGENES_C::kName, tables::ORIGENES_C::fields(), [&](Table& t) {
            for (int o = 0; o < 20; ++o) {
                t.append();
                t.setInt("X_CATORIHOR", o);
                t.setText("C_ORIHOR", QString("O%1").arg(o));
                t.post();
            }
        });
        create(tables::CUR_NIV_C::kName, tables::CUR_NIV_C::fields(), [&](Table& t) {
            for (int o = 0; o < 30; ++o) {
                t.append();
                t.setInt("X_OFERTAMATRIG", 700 + o);
                t.setInt("X_NIVCONPAGLEG", o % 5);
                t.post();
            }
        });
        // One authorisation for each origin and level pair: 20 × 5 gives 100 rows, with ids 1 to
        // 100.
        create(tables::AUTORIZA_C::kName, tables::AUTORIZA_C::fields(), [&](Table& t) {
            int id = 1;
            for (int o = 0; o < 20; ++o)
                for (int n = 0; n < 5; ++n) {
                    t.append();
                    t.setInt("X_ORIHORACTETP", id++);
                    t.setInt("X_ACTIVIDAD", 1);
                    t.setInt("X_CATORIHOR", o);
                    t.setInt("X_NIVCONPAGLEG", n);
                    t.post();
                }
        });
        create(tables::SOLUC::kName, tables::SOLUC::fields(tables::SOLUC::DayAndSlot::Numeric),
               [&](Table& t) {
                   for (int e = 0; e < entries; ++e) {
                       t.append();
                       t.setText("PROF", QString("P%1").arg(e % kTeachers));
                       // Every eleventh entry (e = 0, 11, 22, …) gets day 0; the others get days 1
                       // to 7, so e=12 gives day 6.
                       t.setInt("DIA", e % 11 == 0 ? 0 : 1 + e % 7);
                       // The slot advances once every 7 entries and wraps after 8: e=20 gives 1 +
                       // 2 = 3.
                       t.setInt("HORA", 1 + (e / 7) % kSlots);
                       t.setText("MARCO", QString::number(e % 2));
                       // Every fifth entry is an activity, with the same code in ASIG and TAREA:
                       // e=5 gives "#111".
                       if (e % 5 == 0) {
                           const QString act = "#" + QString::number(101 + 2 * (e % 50));
                           t.setText("ASIG", act);
                           t.setText("TAREA", act);
                       } else {
                           t.setText("ASIG", QString("S%1").arg(e % kSubjects));
                           // A subject entry has a task only when e is a multiple of 3, and the
                           // task is an even plain code: e=3 gives "106".
                           t.setText("TAREA",
                                     e % 3 ? QString() : QString::number(100 + 2 * (e % 50)));
                       }
                       t.setText("CODGRUPO", QString("G%1").arg(e % kGroups));
                       t.setText("AULA", QString("A%1").arg(e % 40));
                       t.setText("CCONCIERTO", QString("O%1").arg(e % 20));
                       t.post();
                   }
               });
    }
};

void BM_ExportLargeSchool(benchmark::State& st) {
    // One school per size, generated once; a quarter of the entries shows how the time
    // grows with SOLUC.
    static std::map<int, std::unique_ptr<LargeSchool>> schools;
    // The static map keyed by size builds each school once, outside the timed loop, and keeps it
    // until the program exits.
    auto& slot = schools[int(st.range(0))];
    if (!slot)
        slot = std::make_unique<LargeSchool>(int(st.range(0)));
    LargeSchool& school = *slot;
    QuietHost host;
    host.document = school.input;
    for (auto _ : st) {
        // A fresh RunState each iteration means resultValue reflects only this run; 1 is taken as
        // completed.
        run::RunState state;
        runExport(host, state, RunFolders{school.work, {}});
        if (state.resultValue != 1)
            st.SkipWithError("the export did not complete");
    }
    st.counters["entries"] = double(st.range(0));
    // The result document is written next to the input; QFileInfo reports size 0 when no such file
    // exists.
    st.counters["output_MB"] =
        QFileInfo(QFileInfo(school.input).absolutePath() + "/ResultadoTempolandatos.xml").size() /
        1e6;
}
// 12,500 entries is a quarter of 50,000. Iterations(3) fixes three timed runs per size instead of
// letting the library choose how many.
BENCHMARK(BM_ExportLargeSchool)
    ->Arg(12500)
    ->Arg(50000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
