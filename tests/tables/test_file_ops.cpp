// Renames and removals of tables and bookkeeping, and the wait for a file that another
// program holds for a moment (Windows): when it tries again, for how long, and when not.
#include "TestSupport.h"
#include "tables/FileOps.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <numeric>

using namespace tables;

namespace {

constexpr int kHeld = 32;  // what a hold fails with
constexpr int kOther = 39; // any other failure

} // namespace

TEST(HoldPauses, ShortFirstGrowingAboutFiveSecondsInAll) {
    const QList<int> pauses = holdPauses();
    ASSERT_FALSE(pauses.isEmpty());
    EXPECT_LE(pauses.first(), 20) << "a scanner's hold often ends within milliseconds";
    for (qsizetype i = 0; i < pauses.size(); ++i) {
        EXPECT_GT(pauses[i], 0);
        EXPECT_LE(pauses[i], 500) << "a hold that ends is seen within half a second";
        // Growing, but for the last one, cut to end the wait on time.
        if (i > 0 && i + 1 < pauses.size()) {
            EXPECT_GE(pauses[i], pauses[i - 1]);
        }
    }
    const int total = std::accumulate(pauses.begin(), pauses.end(), 0);
    EXPECT_GE(total, 4000);
    EXPECT_LE(total, 6000);
}

// The outcomes of the tries, in turn (the last one repeats), against what retryWhileHeld
// does with them: how often it tries, which pauses it takes, what it returns.
TEST(RetryWhileHeld, TriesAgainOnlyWhileHeldAndNoLongerThanThePauses) {
    const QList<int> all = holdPauses();
    const int n = int(all.size());
    struct Case {
        const char* what;
        QList<int> outcomes;
        int tries;
        int result;
    };
    const Case cases[] = {
        {"works at once", {0}, 1, 0},
        {"held twice, then works", {kHeld, kHeld, 0}, 3, 0},
        {"another failure is not waited for", {kOther}, 1, kOther},
        {"held, then another failure", {kHeld, kOther}, 2, kOther},
        {"held for good", {kHeld}, n + 1, kHeld},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int tries = 0;
        QList<int> paused;
        const int result = retryWhileHeld(
            [&] { return c.outcomes[qMin<qsizetype>(tries++, c.outcomes.size() - 1)]; },
            [](int code) { return code == kHeld; }, [&](int ms) { paused << ms; });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(paused, all.mid(0, c.tries - 1)) << "one pause before each further try";
    }
}

// Here nothing holds a file: each operation does what the system's own call does.
TEST(FileOps, RenameAndRemoveAsTheSystemDoes) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QDir dir(tmp.path());
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        testing_support::writeFile(dir.filePath(name), bytes);
    };
    const auto read = [&](const QString& name) {
        QFile f(dir.filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(falta)");
    };
    std::error_code ec;

    put(QStringLiteral("A.DBF"), "nuevo");
    put(QStringLiteral("B.DBF"), "viejo");
    EXPECT_TRUE(renamePath(dir.filePath("A.DBF"), dir.filePath("B.DBF"), &ec)) << ec.message();
    EXPECT_EQ(read(QStringLiteral("B.DBF")), "nuevo") << "renamePath replaces the file there";
    EXPECT_FALSE(dir.exists(QStringLiteral("A.DBF")));

    put(QStringLiteral("C.nuevo"), "otro");
    EXPECT_FALSE(renameToFreeName(dir.filePath("C.nuevo"), dir.filePath("B.DBF")))
        << "a name in use is not taken";
    EXPECT_EQ(read(QStringLiteral("B.DBF")), "nuevo");
    EXPECT_TRUE(renameToFreeName(dir.filePath("C.nuevo"), dir.filePath("C.DBF")));
    EXPECT_EQ(read(QStringLiteral("C.DBF")), "otro");

    EXPECT_FALSE(renamePath(dir.filePath("NOHAY"), dir.filePath("D.DBF"), &ec));
    EXPECT_TRUE(ec) << "a failure comes with its reason";

    EXPECT_TRUE(removePath(dir.filePath("C.DBF"), &ec));
    EXPECT_FALSE(dir.exists(QStringLiteral("C.DBF")));
    EXPECT_TRUE(removePath(dir.filePath("C.DBF"), &ec)) << "nothing there is no error";
    EXPECT_TRUE(removeFile(dir.filePath("B.DBF")));
    EXPECT_FALSE(removeFile(dir.filePath("B.DBF")));

    ASSERT_TRUE(dir.mkpath(QStringLiteral("R/TABLAS/X")));
    put(QStringLiteral("R/TABLAS/X/E.DBF"), "e");
    put(QStringLiteral("R/MANIFIESTO"), "m");
    EXPECT_TRUE(removeTree(dir.filePath("R"), &ec)) << ec.message();
    EXPECT_FALSE(dir.exists(QStringLiteral("R")));
    EXPECT_TRUE(removeTree(dir.filePath("R"), &ec)) << "nothing there is no error";
}
