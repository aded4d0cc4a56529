// What the earlier version of the tool left in VELTRA_RESPALDO, made here by hand as that
// version wrote it: an import it did not finish (EN_CURSO, with its DIARIO) is put back or
// completed by this version, and the tables it kept for `restore` (ANTERIOR) still restore.
//
// That version copied every table of the import aside, rewrote the tables in place step by
// step noting in DIARIO which it had started (ABIERTA) and finished (CERRADA, with their
// checksums), wrote HECHO when done, then renamed EN_CURSO to ANTERIOR.

#include "ReliabilityFixture.h"

#include "run/Safekeeping.h"

#include <QCryptographicHash>

namespace {

using namespace reliability;

using BatchResult = testing_support::ToolRun;

BatchResult batch(const QStringList& args) {
    return testing_support::runBatchTool(args, testing_support::BatchRun{});
}

// The tables that version's steps rewrote, step by step.
const QList<QStringList> kEarlierSteps{
    {QStringLiteral("PERIODOS")},
    {QStringLiteral("CURSOST"), QStringLiteral("CURSOST2")},
    {QStringLiteral("ASIGNOMT"), QStringLiteral("ASIGNOMT2")},
    {QStringLiteral("ASIGNOMT")},
    {QStringLiteral("PROFT")},
    {QStringLiteral("AULAT")},
    {QStringLiteral("GRUPOST")},
    {QStringLiteral("ASIGT")},
    {QStringLiteral("DIASHORAST")},
    {QStringLiteral("ORIGENES_C"), QStringLiteral("NIVELES_C"), QStringLiteral("CUR_NIV_C"),
     QStringLiteral("AUTORIZA_C")},
};
constexpr int kAssignmentsStep = 7; // ASIGT, from 0

QStringList earlierTables() {
    QStringList names;
    for (const QStringList& step : kEarlierSteps)
        for (const QString& t : step)
            if (!names.contains(t))
                names << t;
    return names;
}

QString sha1(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// A bookkeeping file as both versions write it: the text, then a line with its checksum.
QByteArray sealed(const QString& text) {
    const QByteArray body = text.toUtf8();
    return body + "FIN\t" + sha1(body).toLatin1() + '\n';
}

QString dbf(const QString& table) {
    return table + QStringLiteral(".DBF");
}

// The school imported, then the other school's import (one subject renamed) and its
// tables noted, then the school put back; the new version's own ANTERIOR removed, so
// that only what the earlier one is made to leave is there.
class EarlierVersion : public SchoolTest {
protected:
    QMap<QString, QByteArray> school;   // every table, CURSOST2 included
    QMap<QString, QByteArray> imported; // the same after the other school's import
    QString codes;
    QString other;
    QString backup;
    QString token;

    void SetUp() override {
        SchoolTest::SetUp();
        importSchool();
        codes = dir.filePath(QStringLiteral("codigos.csv"));
        writeFile(codes, "CLAVE,NIVEL,CURSO\n500,ESO,1\n600,ESO,2\n");
        QByteArray text = schoolDocument();
        text.replace("Lengua", "Lenguas");
        other = dir.filePath(QStringLiteral("VELTRA/otro.xml"));
        writeFile(other, text);
        school = snapshot(work);
        ASSERT_EQ(batch(importArgs()).code, 0);
        imported = snapshot(work);
        ASSERT_FALSE(imported == school);
        ASSERT_EQ(batch(restoreArgs()).code, 0);
        ASSERT_TRUE(snapshot(work) == school);
        backup = run::backupFolder(work);
        ASSERT_TRUE(QDir(backup + QStringLiteral("/ANTERIOR")).removeRecursively());
        token =
            QString::fromUtf8(readFile(backup + QStringLiteral("/IDENTIDAD"))).section(u'\n', 0, 0);
        ASSERT_FALSE(token.isEmpty());
    }

    QStringList importArgs() const {
        return {QStringLiteral("import"),    other,
                QStringLiteral("--workdir"), work,
                QStringLiteral("--catalog"), catalogPath(),
                QStringLiteral("--codes"),   codes,
                QStringLiteral("--frames"),  QStringLiteral("M1")};
    }
    QStringList restoreArgs() const {
        return {QStringLiteral("restore"), QStringLiteral("--workdir"), work};
    }
    QStringList exportArgs() const {
        return {QStringLiteral("export"), document, QStringLiteral("--workdir"), work};
    }

    void putTables(const QMap<QString, QByteArray>& tables) {
        for (auto it = tables.cbegin(); it != tables.cend(); ++it)
            writeFile(QDir(work).filePath(it.key()), it.value());
    }

    // What that version kept of the school's tables before an import, in `folder`: the
    // copies and MANIFIESTO.
    void writeCopies(const QString& folder, const QString& folderToken) {
        QString manifest = QStringLiteral("CARPETA\t%1\nFICHA\t%2\n").arg(work, folderToken);
        for (const QString& t : earlierTables()) {
            manifest += QStringLiteral("TABLA\t%1\tSIEMPRE\nARCHIVO\t%2\t%3\n")
                            .arg(t, dbf(t), sha1(school.value(dbf(t))));
            writeFile(folder + u'/' + dbf(t), school.value(dbf(t)));
        }
        writeFile(folder + QStringLiteral("/MANIFIESTO"), sealed(manifest));
    }

    // Its DIARIO when stopped in step `stopped` (from 0): the steps before it finished,
    // with the tables as the other school's import wrote them.
    void writeJournal(const QString& folder, int stopped) {
        QString journal;
        QStringList open;
        for (int i = 0; i <= stopped; ++i) {
            for (const QString& t : std::as_const(open))
                journal += QStringLiteral("CERRADA\t%1\nARCHIVO\t%2\t%3\n")
                               .arg(t, dbf(t), sha1(imported.value(dbf(t))));
            open.clear();
            for (const QString& t : kEarlierSteps.at(i)) {
                open << t;
                journal += QStringLiteral("ABIERTA\t%1\n").arg(t);
            }
        }
        writeFile(folder + QStringLiteral("/DIARIO"), sealed(journal));
    }

    // Its HECHO: what the finished import wrote.
    void writeDone(const QString& folder) {
        QString done;
        for (const QString& t : earlierTables())
            done += QStringLiteral("ARCHIVO\t%1\t%2\n").arg(dbf(t), sha1(imported.value(dbf(t))));
        writeFile(folder + QStringLiteral("/HECHO"), sealed(done));
    }

    // The other school's import killed by that version in step 8: the tables of the steps
    // before are the other school's, ASIGT half written, the rest the school's.
    void killedInTheAssignmentsStep(const QString& folderToken) {
        const QString inProgress = backup + QStringLiteral("/EN_CURSO");
        writeCopies(inProgress, folderToken);
        writeJournal(inProgress, kAssignmentsStep);
        for (int i = 0; i < kAssignmentsStep; ++i)
            for (const QString& t : kEarlierSteps.at(i))
                writeFile(QDir(work).filePath(dbf(t)), imported.value(dbf(t)));
        writeFile(QDir(work).filePath(QStringLiteral("ASIGT.DBF")),
                  school.value(QStringLiteral("ASIGT.DBF")).left(200));
        ASSERT_FALSE(snapshot(work) == school);
    }
};

// ---- An import that version did not finish ----------------------------------------------

TEST_F(EarlierVersion, AnImportItDidNotFinishIsPutBackByTheNextRun) {
    ASSERT_NO_FATAL_FAILURE(killedInTheAssignmentsStep(token));
    const BatchResult r = batch(exportArgs());
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE((r.out + r.err).contains(QStringLiteral("no terminó"))) << r;
    EXPECT_TRUE(snapshot(work) == school);
    EXPECT_EQ(runLeftovers(work), QStringList());
    expectEveryTableReads(work);
    EXPECT_TRUE(QFileInfo::exists(output));
}

TEST_F(EarlierVersion, AChangeMadeAfterItsKillIsNotUndoneUnlessForced) {
    ASSERT_NO_FATAL_FAILURE(killedInTheAssignmentsStep(token));
    // DIASHORAST, which that run had not reached, worked on in Tempolan since.
    const QString dias = work + QStringLiteral("/DIASHORAST.DBF");
    const QByteArray changed = readFile(dias) + "x";
    writeFile(dias, changed);
    const QMap<QString, QByteArray> left = snapshot(work);

    BatchResult r = batch(exportArgs());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("DIASHORAST"))) << r;
    EXPECT_TRUE(r.err.contains(QStringLiteral("restore --force"))) << r;
    EXPECT_TRUE(snapshot(work) == left);
    EXPECT_FALSE(QFileInfo::exists(output));

    r = batch(restoreArgs() + QStringList{QStringLiteral("--force")});
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(snapshot(work) == school);
    EXPECT_EQ(runLeftovers(work), QStringList());
}

TEST_F(EarlierVersion, CopiesTakenInAnotherFolderAreRefused) {
    ASSERT_NO_FATAL_FAILURE(killedInTheAssignmentsStep(QStringLiteral("0123456789abcdef")));
    const QMap<QString, QByteArray> left = snapshot(work);
    BatchResult r = batch(exportArgs());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("otra carpeta"))) << r;
    EXPECT_TRUE(snapshot(work) == left);

    r = batch(restoreArgs() + QStringList{QStringLiteral("--force")});
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(snapshot(work) == school);
}

TEST_F(EarlierVersion, ADamagedRecordTouchesNothing) {
    ASSERT_NO_FATAL_FAILURE(killedInTheAssignmentsStep(token));
    const QString journal = backup + QStringLiteral("/EN_CURSO/DIARIO");
    QByteArray bytes = readFile(journal);
    bytes.replace("ABIERTA\tASIGT", "ABIERTA\tAULAT"); // the seal no longer fits
    writeFile(journal, bytes);
    const QMap<QString, QByteArray> left = snapshot(work, {true, true, true});

    const BatchResult r = batch(exportArgs());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("DIARIO"))) << r;
    EXPECT_TRUE(snapshot(work, {true, true, true}) == left);
}

// Killed after it had written HECHO: that import stands, and its copies become what
// restore puts back.
TEST_F(EarlierVersion, AnImportItFinishedStandsAndRestores) {
    const QString inProgress = backup + QStringLiteral("/EN_CURSO");
    writeCopies(inProgress, token);
    writeJournal(inProgress, int(kEarlierSteps.size()) - 1);
    writeDone(inProgress);
    putTables(imported);

    BatchResult r = batch(exportArgs());
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE((r.out + r.err).contains(QStringLiteral("terminó, pero"))) << r;
    EXPECT_TRUE(snapshot(work) == imported);
    EXPECT_EQ(runLeftovers(work), QStringList());

    r = batch(restoreArgs());
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(snapshot(work) == school);
}

// ---- The tables that version kept for restore ----------------------------------------------

TEST_F(EarlierVersion, ItsKeptTablesRestoreAndTheRestoreCanBeUndone) {
    const QString previous = backup + QStringLiteral("/ANTERIOR");
    writeCopies(previous, token);
    writeJournal(previous, int(kEarlierSteps.size()) - 1);
    writeDone(previous);
    putTables(imported);

    std::optional<run::RestorableSet> set = run::restorableSet(work);
    ASSERT_TRUE(set.has_value());
    EXPECT_FALSE(set->originKnown);
    EXPECT_EQ(set->tables, earlierTables());

    BatchResult r = batch(restoreArgs());
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(r.out.contains(QStringLiteral("Repuestas"))) << r;
    EXPECT_TRUE(snapshot(work) == school);
    EXPECT_EQ(runLeftovers(work), QStringList());
    set = run::restorableSet(work);
    ASSERT_TRUE(set.has_value());
    EXPECT_TRUE(set->originKnown);
    EXPECT_EQ(set->origin.by, run::SetOrigin::By::Restore);

    r = batch(restoreArgs()); // the restore undone, from what this version kept
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(snapshot(work) == imported);
}

TEST_F(EarlierVersion, ItsKeptTablesAreNotRestoredOverAChangeUnlessForced) {
    const QString previous = backup + QStringLiteral("/ANTERIOR");
    writeCopies(previous, token);
    writeJournal(previous, int(kEarlierSteps.size()) - 1);
    writeDone(previous);
    putTables(imported);
    const QString proft = work + QStringLiteral("/PROFT.DBF");
    const QByteArray changed = readFile(proft) + "x";
    writeFile(proft, changed);

    BatchResult r = batch(restoreArgs());
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("PROFT"))) << r;
    EXPECT_EQ(readFile(proft), changed);

    r = batch(restoreArgs() + QStringList{QStringLiteral("--force")});
    EXPECT_EQ(r.code, 0) << r;
    EXPECT_TRUE(snapshot(work) == school);
}

} // namespace
