/*
 * Tests writeProfileString, which sets one key in one section of an ini file and keeps every other
 * byte of the file. A table of before and after contents covers creating the file,
 * case-insensitive and blank-tolerant names, bare key lines, where a missing key or section is
 * added, and keeping line endings and encodings. Separate tests check that a UTF-16 file keeps its
 * byte order, and that unwritable paths return false and leave things untouched. virtualStorePath
 * is checked against the copy Windows keeps for 32-bit programs.
 */
#include "ProfileFile.h"
#include "TestSupport.h"
#include "app/ResultFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

template <class Case> std::string caseName(const testing::TestParamInfo<Case>& p) {
    return p.param.name;
}

using testing_support::readFile;
using testing_support::writeFile;

const QString kSection = QStringLiteral("Transformadores");
const QString kKey = QStringLiteral("Transformado");

// A null before means the file does not exist, while an empty QByteArray("") means an empty file
// exists. The two cases are told apart by isNull, not isEmpty.
struct IniCase {
    const char* name;
    QByteArray before;
    QString value;
    QByteArray after;
};

class ResultFileWriter : public testing::TestWithParam<IniCase> {};

TEST_P(ResultFileWriter, ChangesOnlyTheKey) {
    const IniCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tempolan.ini"));
    if (!c.before.isNull())
        writeFile(path, c.before);
    ASSERT_TRUE(writeProfileString(path, kSection, kKey, c.value));
    profile_file::expectHolds(path, c.after);
}

// Holds a comment, blanks around a key, other keys and three sections, so the replace case shows
// that only the one line changes.
const QByteArray kTempolanIni = "; Tempolan\r\n"
                                "[Rutas]\r\n"
                                "Trabajo=C:\\TLTEMP\r\n"
                                "  Espacios = con blancos  \r\n"
                                "\r\n"
                                "[Transformadores]\r\n"
                                "; ultimo resultado\r\n"
                                "Transformado=1\r\n"
                                "Otro=x\r\n"
                                "\r\n"
                                "[Ventana]\r\n"
                                "Ancho=800\r\n";

// A found key is rewritten as Name=value without blanks, while the section header keeps its own
// spelling. A missing key goes after the last non-blank line of its section. A missing section is
// appended at the end, with a line break first when the last line had none. The key is matched by
// its whole trimmed name, so Transformados is a different key.
INSTANTIATE_TEST_SUITE_P(
    Table, ResultFileWriter,
    testing::Values(
        IniCase{"CreatesFile", QByteArray(), "-1", "[Transformadores]\r\nTransformado=-1\r\n"},
        IniCase{"EmptyFile", QByteArray(""), "0", "[Transformadores]\r\nTransformado=0\r\n"},
        IniCase{"ReplacesAndKeepsEverythingElse", kTempolanIni, "-1",
                QByteArray(kTempolanIni).replace("Transformado=1\r\n", "Transformado=-1\r\n")},
        IniCase{"CaseInsensitiveNames", "[TRANSFORMADORES]\r\ntransformado=1\r\n", "0",
                "[TRANSFORMADORES]\r\ntransformado=0\r\n"},
        IniCase{"BlanksAroundNames", "[ Transformadores ]\r\n  Transformado = 1\r\n", "-1",
                "[ Transformadores ]\r\nTransformado=-1\r\n"},
        IniCase{"AddsSectionAtEnd", "[Rutas]\r\nTrabajo=C:\\TLTEMP", "1",
                "[Rutas]\r\nTrabajo=C:\\TLTEMP\r\n[Transformadores]\r\nTransformado=1\r\n"},
        IniCase{"AddsKeyAfterLastLineOfItsSection",
                "[Transformadores]\r\nOtro=x\r\n\r\n[Ventana]\r\nAncho=800\r\n", "1",
                "[Transformadores]\r\nOtro=x\r\nTransformado=1\r\n\r\n[Ventana]\r\nAncho=800\r\n"},
        IniCase{"KeyOfAnotherSectionUntouched", "[Ventana]\r\nTransformado=7\r\n", "1",
                "[Ventana]\r\nTransformado=7\r\n[Transformadores]\r\nTransformado=1\r\n"},
        IniCase{"KeepsUnixLineEndings", "[Transformadores]\nTransformado=0\n[B]\nc=d\n", "1",
                "[Transformadores]\nTransformado=1\n[B]\nc=d\n"},
        IniCase{"KeepsAnsiBytes", "[Centro]\r\nNombre=I.E.S. Mar\xEDtimo\r\n", "1",
                "[Centro]\r\nNombre=I.E.S. Mar\xEDtimo\r\n[Transformadores]\r\nTransformado=1\r\n"},
        IniCase{"BareKeyLineIsTheKey",
                "[Transformadores]\r\nOtro=x\r\nTransformado\r\n[B]\r\nc=d\r\n", "-1",
                "[Transformadores]\r\nOtro=x\r\nTransformado=-1\r\n[B]\r\nc=d\r\n"},
        IniCase{"BareKeyLineWithBlanksAndCase", "[Transformadores]\n  transformado \t\n", "1",
                "[Transformadores]\ntransformado=1\n"},
        IniCase{"BareLineOfAnotherNameKept", "[Transformadores]\r\nTransformados\r\n", "1",
                "[Transformadores]\r\nTransformados\r\nTransformado=1\r\n"},
        IniCase{"KeepsUtf8Mark", "\xEF\xBB\xBF[Transformadores]\r\nTransformado=0\r\n", "1",
                "\xEF\xBB\xBF[Transformadores]\r\nTransformado=1\r\n"}),
    caseName<IniCase>);

// Writes the byte-order mark, then each UTF-16 code unit in the chosen order. For example, 'A'
// (U+0041) becomes 41 00 little-endian and 00 41 big-endian.
QByteArray utf16(const QString& text, bool bigEndian) {
    QByteArray bytes(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2);
    for (const QChar c : text) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        bytes.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
    return bytes;
}

// A file with a UTF-16 byte-order mark stays UTF-16 in the same byte order.
TEST(ResultFileWriterUnicode, Utf16FileStaysUtf16) {
    const QString before =
        QStringLiteral("[Transformadores]\r\nTransformado=1\r\n[Año]\r\nA=ñ€\r\n");
    const QString after =
        QStringLiteral("[Transformadores]\r\nTransformado=-1\r\n[Año]\r\nA=ñ€\r\n");
    // Each byte order gets its own temporary folder, so the second pass never reads the first
    // pass's file.
    for (const bool bigEndian : {false, true}) {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Tempolan.ini"));
        writeFile(path, utf16(before, bigEndian));
        ASSERT_TRUE(writeProfileString(path, kSection, kKey, QStringLiteral("-1")));
        EXPECT_EQ(readFile(path), utf16(after, bigEndian)) << (bigEndian ? "BE" : "LE");
    }
}

TEST(ResultFileWriterFailure, UnwritablePathLeavesNothing) {
    QTemporaryDir dir;
    // A file where the folder should be: no user, root included, can write there.
    const QString blocker = dir.filePath(QStringLiteral("programa"));
    // Creating the ini under this path fails, as its parent is a file and not a folder.
    writeFile(blocker, "no soy una carpeta");
    EXPECT_FALSE(writeProfileString(blocker + QStringLiteral("/Tempolan.ini"), kSection, kKey,
                                    QStringLiteral("1")));
    // The failure must not touch the blocking file.
    EXPECT_EQ(readFile(blocker), QByteArray("no soy una carpeta"));
}

TEST(ResultFileWriterFailure, FolderInPlaceOfTheFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tempolan.ini"));
    // A folder at the ini's path cannot be opened as a file, so the write must return false.
    ASSERT_TRUE(QDir().mkpath(path));
    EXPECT_FALSE(writeProfileString(path, kSection, kKey, QStringLiteral("1")));
}

#ifndef Q_OS_WIN
// The file may be written but its folder takes no new file (the safe save's temporary
// file): the file is written in place. Run as an unprivileged user, as root may write
// anywhere.
TEST(ResultFileWriterFailure, WritableFileInReadOnlyFolder) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("programa"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/Tempolan.ini");
    writeFile(path, "[Transformadores]\r\nTransformado=0\r\n");
    // When running as root, the outer folder is opened to all and the ini is handed to kNobody, so
    // the child can reach the file after dropping privileges.
    const bool root = geteuid() == 0;
    constexpr uid_t kNobody = 65534;
    if (root) {
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        ASSERT_EQ(chown(QFile::encodeName(path).constData(), kNobody, kNobody), 0);
    }
    // A read-only folder prevents creating a temporary file beside the ini, while the ini itself
    // stays writable.
    ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);

    // The privilege drop happens in a child so the test process keeps its user. The exit codes are
    // 0 for written, 1 for refused, and 2 for a failed drop.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(2);
        _exit(writeProfileString(path, kSection, kKey, QStringLiteral("1")) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Write permission is given back before the assertions, so the temporary folder can be removed
    // even when one fails.
    chmod(QFile::encodeName(folder).constData(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(path), QByteArray("[Transformadores]\r\nTransformado=1\r\n"));
    // Only the ini may remain in the folder, with no temporary file left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"Tempolan.ini"});
}
#else
// A Tempolan.ini marked read-only is refused by the system's profile functions and left as
// it was; the run then says it could not leave its result.
TEST(ResultFileWriterFailure, ReadOnlyFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Tempolan.ini"));
    writeFile(path, "[Transformadores]\r\nTransformado=0\r\n");
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    ASSERT_TRUE(SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_READONLY));
    // Checks whether this system refuses a write open on a read-only file; if it does not, the
    // test cannot show the refusal and skips.
    const HANDLE probe = CreateFileW(native.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this system lets a file marked read-only be opened for writing (Wine "
                        "run as root): the mark cannot be shown to stop the write here";
    }
    const bool written = writeProfileString(path, kSection, kKey, QStringLiteral("1"));
    // The attribute is cleared before checking, so the temporary folder can be deleted whatever
    // the outcome.
    SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_FALSE(written);
    EXPECT_EQ(readFile(path), QByteArray("[Transformadores]\r\nTransformado=0\r\n"));
}
#endif

} // namespace

// Windows' private copy of a file for a 32-bit program: the path without its drive under
// VirtualStore; nothing for a path without a drive or without the folder.
TEST(ResultFileVirtualStore, WhereWindowsKeepsItsCopy) {
    const QString local = QStringLiteral("C:\\Users\\ana\\AppData\\Local");
    const struct {
        QString path, local, copy;
    } cases[] = {
        {QStringLiteral("C:\\Program Files (x86)\\Tempolan\\Tempolan.ini"), local,
         local + QStringLiteral("\\VirtualStore\\Program Files (x86)\\Tempolan\\Tempolan.ini")},
        {QStringLiteral("C:/Program Files/Tempolan/Tempolan.ini"), local,
         local + QStringLiteral("\\VirtualStore\\Program Files\\Tempolan\\Tempolan.ini")},
        {QStringLiteral("\\\\servidor\\tempolan\\Tempolan.ini"), local, QString()},
        {QStringLiteral("Tempolan.ini"), local, QString()},
        {QStringLiteral("C:\\Tempolan\\Tempolan.ini"), QString(), QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(virtualStorePath(c.path, c.local), c.copy) << c.path.toStdString();
}
