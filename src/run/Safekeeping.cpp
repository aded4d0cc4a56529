#include "run/Safekeeping.h"

#include "run/Durable.h"
#include "tables/FileOps.h"
#include "tables/Folders.h"
#include "tables/LockedFile.h"
#include "text/RunError.h"
#include "text/SystemError.h"

#include "tables/NativeFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <filesystem>

namespace run {

namespace {

namespace fs = std::filesystem;

const QString kLockFile = QStringLiteral("BLOQUEO");
const QString kIdentity = QStringLiteral("IDENTIDAD");
const QString kPreparing = QStringLiteral("PREPARANDO");
const QString kScratch = QStringLiteral("TABLAS");
const QString kReplacing = QStringLiteral("SUSTITUYENDO");
const QString kSwap = QStringLiteral("CAMBIO");
const QString kLegacyInProgress = QStringLiteral("EN_CURSO");
const QString kPrevious = QStringLiteral("ANTERIOR");
const QString kDiscard = QStringLiteral("DESCARTAR");
const QString kManifest = QStringLiteral("MANIFIESTO");
const QString kLegacyJournal = QStringLiteral("DIARIO");
const QString kDone = QStringLiteral("HECHO");
const QString kNewSuffix = QStringLiteral(".nuevo");

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString join(const QString& folder, const QString& name) {
    return QDir(folder).filePath(name);
}

fs::path fsPath(const QString& path) {
    return fs::path(QDir::toNativeSeparators(path).toStdU16String());
}

[[noreturn]] void fail(const QString& what) {
    throw RunError(what);
}

[[noreturn]] void failSystem(const QString& what, const std::error_code& code) {
    fail(what + QStringLiteral(": ") + text::systemReasonAndAdvice(code) + u'.');
}

[[noreturn]] void failFile(const QString& what, const QString& why) {
    fail(what + QStringLiteral(": ") + why + u'.');
}

// ---- Checked file system calls: a call that fails is an error, never "nothing there" ----
// (The table store's I/O hooks are for the tables a run writes, not for these copies.)

enum class Kind { Missing, File, Folder, Link, Other };

Kind kindOf(const QString& path) {
    std::error_code ec;
    const fs::file_status st = fs::symlink_status(fsPath(path), ec);
    if (ec && st.type() != fs::file_type::not_found)
        failSystem(QStringLiteral("No se puede consultar %1").arg(native(path)), ec);
    switch (st.type()) {
    case fs::file_type::not_found:
        return Kind::Missing;
    case fs::file_type::regular:
        return Kind::File;
    case fs::file_type::directory:
        return Kind::Folder;
    case fs::file_type::symlink:
        return Kind::Link;
    default:
        return Kind::Other;
    }
}

bool exists(const QString& path) {
    return kindOf(path) != Kind::Missing;
}

struct Entry {
    QString name;
    Kind kind;
};

// The entries of a folder (not following links).
QList<Entry> listFolder(const QString& folder) {
    const QString what =
        QStringLiteral("No se puede leer el contenido de la carpeta %1").arg(native(folder));
    std::error_code ec;
    fs::directory_iterator it(fsPath(folder), ec);
    if (ec)
        failSystem(what, ec);
    QList<Entry> out;
    while (it != fs::directory_iterator()) {
        const QString name = QString::fromStdU16String(it->path().filename().u16string());
        out.append({name, kindOf(join(folder, name))});
        it.increment(ec);
        if (ec)
            failSystem(what, ec);
    }
    return out;
}

void makeFolder(const QString& path) {
    std::error_code ec;
    fs::create_directories(fsPath(path), ec);
    if (ec)
        failSystem(QStringLiteral("No se puede crear la carpeta %1").arg(native(path)), ec);
}

void removeFile(const QString& path, const QString& what) {
    std::error_code ec;
    if (!tables::removePath(path, &ec))
        failSystem(what, ec);
}

void renamePath(const QString& from, const QString& to,
                tables::OnHold onHold = tables::OnHold::Wait) {
    std::error_code ec;
    if (!tables::renamePath(from, to, &ec, onHold))
        failSystem(QStringLiteral("No se puede cambiar el nombre de %1 a %2")
                       .arg(native(from), native(to)),
                   ec);
}

QByteArray readWhole(const QString& path) {
    using tables::LockedFile;
    LockedFile f;
    QString why;
    QByteArray bytes;
    if (f.open(path, LockedFile::Lock::Shared, false, &why) != LockedFile::OpenResult::Ok ||
        !f.readAll(&bytes, &why))
        failFile(QStringLiteral("No se puede leer %1").arg(native(path)), why);
    return bytes;
}

QString checksumOf(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// Read a block at a time: a large table is not held whole for its checksum.
QString checksum(const QString& path) {
    using tables::LockedFile;
    LockedFile f;
    QString why;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (f.open(path, LockedFile::Lock::Shared, false, &why) != LockedFile::OpenResult::Ok)
        failFile(QStringLiteral("No se puede leer %1").arg(native(path)), why);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 at = 0;;) {
        qint64 got = 0;
        if (!f.readAt(at, block.data(), block.size(), &got, &why))
            failFile(QStringLiteral("No se puede leer %1").arg(native(path)), why);
        hash.addData(QByteArrayView(block.constData(), got));
        at += got;
        if (got < block.size())
            break;
    }
    return QString::fromLatin1(hash.result().toHex());
}

// Writes the bytes as the whole file and, when durable, pushes them to the disk.
void writeWhole(const QString& path, const QByteArray& bytes, bool durable = true) {
    using tables::LockedFile;
    LockedFile f;
    QString why;
    const QString what = QStringLiteral("No se puede escribir %1").arg(native(path));
    if (f.open(path, LockedFile::Lock::Exclusive, true, &why) != LockedFile::OpenResult::Ok ||
        !f.replaceAll(bytes, &why)) {
        f.close();
        // Not waited for: what is left is written over or removed by the next run.
        std::error_code ignored;
        tables::removePath(path, &ignored, tables::OnHold::Fail);
        failFile(what, why);
    }
    const qint64 size = f.size(&why);
    f.close();
    if (size != bytes.size() || (durable && !syncFile(path, &why)))
        failFile(what,
                 size != bytes.size() ? QStringLiteral("el archivo no ha quedado entero") : why);
}

// A bookkeeping file ends with a line holding the checksum of what comes before it: a file
// cut short, emptied or mixed with another is told from a whole one.
const QString kSeal = QStringLiteral("FIN\t");

void writeSealed(const QString& path, const QString& text) {
    const QByteArray body = text.toUtf8();
    const QByteArray bytes = body + (kSeal + checksumOf(body) + u'\n').toUtf8();
    // Under another name, read back and renamed: the name never shows a partial file.
    const QString temp = path + kNewSuffix;
    writeWhole(temp, bytes);
    if (readWhole(temp) != bytes)
        fail(QStringLiteral("No se puede escribir %1: lo que se lee no es lo que se ha escrito. "
                            "Compruebe el disco.")
                 .arg(native(path)));
    renamePath(temp, path);
    syncFolder(QFileInfo(path).path());
}

QStringList readSealed(const QString& path) {
    const QByteArray bytes = readWhole(path);
    const qsizetype seal = bytes.lastIndexOf(kSeal.toUtf8());
    const bool whole = seal >= 0 && (seal == 0 || bytes.at(seal - 1) == '\n') &&
                       bytes.mid(seal) == (kSeal + checksumOf(bytes.left(seal)) + u'\n').toUtf8();
    if (!whole)
        fail(QStringLiteral("El archivo %1 de las copias de seguridad está incompleto o dañado.")
                 .arg(native(path)));
    return QString::fromUtf8(bytes.left(seal)).split(u'\n', Qt::SkipEmptyParts);
}

// Removes a folder of the bookkeeping, renamed first: a folder half removed must not look
// like a set of copies. onHold: Fail where the next run may as well remove it.
void removeFolder(const QString& backup, const QString& name,
                  tables::OnHold onHold = tables::OnHold::Wait) {
    const QString path = join(backup, name);
    if (!exists(path))
        return;
    const QString discard = join(backup, kDiscard);
    QString doomed = path;
    if (name != kDiscard) {
        removeFolder(backup, kDiscard, onHold);
        renamePath(path, discard, onHold);
        doomed = discard;
    }
    std::error_code ec;
    if (!tables::removeTree(doomed, &ec, onHold))
        failSystem(QStringLiteral("No se puede borrar %1").arg(native(doomed)), ec);
}

// ---- The files of a table -------------------------------------------------------------

// NAME.DBF and NAME.MDX under any letter case (a case-sensitive file system may hold more
// than one spelling), out of a listing of the folder.
QList<Entry> filesOfTable(const QList<Entry>& all, const QString& table) {
    QList<Entry> found;
    for (const Entry& e : all) {
        for (const char* ext : {".DBF", ".MDX"}) {
            if (e.name.compare(table + QLatin1String(ext), Qt::CaseInsensitive) == 0)
                found << e;
        }
    }
    return found;
}

// file name -> checksum, of the files a table has now.
QMap<QString, QString> checksumsOfTable(const QString& folder, const QList<Entry>& all,
                                        const QString& table) {
    QMap<QString, QString> sums;
    for (const Entry& e : filesOfTable(all, table))
        sums.insert(e.name, e.kind == Kind::File ? checksum(join(folder, e.name))
                                                 : QStringLiteral("(no es un archivo)"));
    return sums;
}

QString fileLines(const QMap<QString, QString>& sums, const char* tag = "ARCHIVO") {
    QString text;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it)
        text += QStringLiteral("%1\t%2\t%3\n").arg(QLatin1String(tag), it.key(), it.value());
    return text;
}

// file name -> checksum, in the lines of a sealed file that start with tag.
QMap<QString, QString> fileSums(const QStringList& lines, const char* tag = "ARCHIVO") {
    QMap<QString, QString> sums;
    for (const QString& line : lines) {
        const QStringList p = line.split(u'\t');
        if (p.size() == 3 && p[0] == QLatin1String(tag))
            sums.insert(p[1], p[2]);
    }
    return sums;
}

// ---- What the bookkeeping records ---------------------------------------------------------

// A table of a set, its files and their checksums. A table kept only when missing (which
// an earlier version could record) is put back only where it is missing.
struct KeptTable {
    QString name;
    bool onlyIfMissing = false;
    QMap<QString, QString> files; // file name -> checksum
};

struct Manifest {
    QString folder; // the working folder as the run was given it
    QString token;  // what IDENTIDAD held
    std::optional<SetOrigin> origin;
    QList<KeptTable> tables;
};

// A value on a line of its own: no tab or line break may split it.
QString oneField(QString value) {
    for (QChar& c : value)
        if (c == u'\t' || c == u'\n' || c == u'\r')
            c = u' ';
    return value;
}

QString manifestText(const Manifest& m) {
    QString text = QStringLiteral("CARPETA\t%1\nFICHA\t%2\n").arg(oneField(m.folder), m.token);
    if (m.origin) {
        text += QStringLiteral("POR\t%1\nDOCUMENTO\t%2\nFECHA\t%3\n")
                    .arg(m.origin->by == SetOrigin::By::Import ? QStringLiteral("IMPORTACION")
                                                               : QStringLiteral("REPOSICION"),
                         oneField(m.origin->document), m.origin->when.toString(Qt::ISODate));
    }
    for (const KeptTable& t : m.tables) {
        text += QStringLiteral("TABLA\t%1\t%2\n")
                    .arg(t.name,
                         t.onlyIfMissing ? QStringLiteral("SI_FALTA") : QStringLiteral("SIEMPRE"));
        text += fileLines(t.files);
    }
    return text;
}

Manifest readManifest(const QString& folder) {
    const QString path = join(folder, kManifest);
    Manifest m;
    const auto origin = [&m]() -> SetOrigin& {
        if (!m.origin)
            m.origin = SetOrigin{};
        return *m.origin;
    };
    for (const QString& line : readSealed(path)) {
        const QStringList p = line.split(u'\t');
        const QString tag = p.value(0);
        if (p.size() == 2 && tag == QLatin1String("CARPETA"))
            m.folder = p[1];
        else if (p.size() == 2 && tag == QLatin1String("FICHA"))
            m.token = p[1];
        else if (p.size() == 2 && tag == QLatin1String("POR"))
            origin().by = p[1] == QLatin1String("REPOSICION") ? SetOrigin::By::Restore
                                                              : SetOrigin::By::Import;
        else if (p.size() == 2 && tag == QLatin1String("DOCUMENTO"))
            origin().document = p[1];
        else if (p.size() == 2 && tag == QLatin1String("FECHA"))
            origin().when = QDateTime::fromString(p[1], Qt::ISODate);
        else if (p.size() == 3 && tag == QLatin1String("TABLA"))
            m.tables.append({p[1], p[2] == QLatin1String("SI_FALTA"), {}});
        else if (p.size() == 3 && tag == QLatin1String("ARCHIVO") && !m.tables.isEmpty())
            m.tables.last().files.insert(p[1], p[2]);
        else
            fail(QStringLiteral("El archivo %1 de las copias de seguridad está dañado.")
                     .arg(native(path)));
    }
    return m;
}

// The working folder's own token, made once: copies taken in another folder (or brought in
// from one) carry another.
QString folderToken(const QString& backup, bool create) {
    const QString path = join(backup, kIdentity);
    if (exists(path)) {
        const QStringList lines = readSealed(path);
        if (!lines.isEmpty())
            return lines.first();
    }
    if (!create)
        return {};
    const QString token = QString::number(QRandomGenerator::system()->generate64(), 16) +
                          QString::number(QRandomGenerator::system()->generate64(), 16);
    writeSealed(path, token + u'\n');
    return token;
}

bool sameFolder(const QString& recorded, const QString& workDir) {
    if (recorded == workDir)
        return true;
    const QString a = QFileInfo(recorded).canonicalFilePath();
    return !a.isEmpty() && a == QFileInfo(workDir).canonicalFilePath();
}

// The bytes of a file copied to another path; their checksum. Durable: on the disk when it
// returns.
QString copyFile(const QString& from, const QString& to, bool durable) {
    const QByteArray bytes = readWhole(from);
    writeWhole(to, bytes, durable);
    return checksumOf(bytes);
}

void refuseCopiesOfAnotherFolder(const QString& backup, const Manifest& m, const QString& workDir,
                                 const QString& where) {
    const QString token = folderToken(backup, false);
    if (m.token.isEmpty() || m.token != token || !sameFolder(m.folder, workDir))
        fail(QStringLiteral("La última transformación no terminó, pero sus copias de seguridad "
                            "(en %1) son de otra carpeta de trabajo (%2): no se han repuesto. "
                            "Si aun así quiere reponerlas, use «veltra-tempolan restore "
                            "--force»; si no, borre esa carpeta.")
                 .arg(native(where), native(m.folder)));
}

[[noreturn]] void failChangedSince(const QStringList& changed) {
    fail(QStringLiteral("La última transformación no terminó, pero %1 ha(n) cambiado después "
                        "(quizá se ha trabajado en Tempolan): no se ha repuesto nada. Para "
                        "reponer las tablas como estaban antes de aquella transformación, use "
                        "«veltra-tempolan restore --force».")
             .arg(changed.join(QStringLiteral(", "))));
}

// ---- Replacing a set of tables -------------------------------------------------------------

// One table of a replacement: its files in the working folder before and after.
struct SwapTable {
    QString name;
    QMap<QString, QString> before; // file name -> checksum
    QMap<QString, QString> after;
};

QString swapText(const QList<SwapTable>& swap) {
    QString text;
    for (const SwapTable& t : swap)
        text += QStringLiteral("TABLA\t%1\n").arg(t.name) + fileLines(t.before, "ANTES") +
                fileLines(t.after, "DESPUES");
    return text;
}

QList<SwapTable> readSwap(const QString& replacing) {
    const QString path = join(replacing, kSwap);
    QList<SwapTable> swap;
    for (const QString& line : readSealed(path)) {
        const QStringList p = line.split(u'\t');
        const QString tag = p.value(0);
        if (p.size() == 2 && tag == QLatin1String("TABLA"))
            swap.append({p[1], {}, {}});
        else if (p.size() == 3 && tag == QLatin1String("ANTES") && !swap.isEmpty())
            swap.last().before.insert(p[1], p[2]);
        else if (p.size() == 3 && tag == QLatin1String("DESPUES") && !swap.isEmpty())
            swap.last().after.insert(p[1], p[2]);
        else
            fail(QStringLiteral("El archivo %1 de las copias de seguridad está dañado.")
                     .arg(native(path)));
    }
    return swap;
}

// The tables whose files in the working folder are not those of `expected`, listed as
// `expected` names them.
QStringList tablesNotAs(const QString& workDir, const QList<SwapTable>& swap,
                        QMap<QString, QString> SwapTable::*expected) {
    const QList<Entry> all = listFolder(workDir);
    QStringList wrong;
    for (const SwapTable& t : swap)
        if (checksumsOfTable(workDir, all, t.name) != t.*expected)
            wrong << t.name;
    return wrong;
}

// The old files out to replacing/ANTERIOR, then the new ones in from replacing/TABLAS, table
// by table. A file is always in one place or the other, so this can be undone from any
// point (undoSwap).
void doSwap(const QString& workDir, const QString& replacing, const QList<SwapTable>& swap) {
    const QString scratch = join(replacing, kScratch);
    const QString kept = join(replacing, kPrevious);
    for (const SwapTable& t : swap) {
        for (auto it = t.before.cbegin(); it != t.before.cend(); ++it)
            renamePath(join(workDir, it.key()), join(kept, it.key()));
        for (auto it = t.after.cbegin(); it != t.after.cend(); ++it)
            renamePath(join(scratch, it.key()), join(workDir, it.key()));
    }
    syncFolder(workDir);
    syncFolder(kept);
    const QStringList wrong = tablesNotAs(workDir, swap, &SwapTable::after);
    if (!wrong.isEmpty())
        fail(QStringLiteral("Las tablas %1 no han quedado como se habían preparado")
                 .arg(wrong.join(QStringLiteral(", "))));
}

// Puts the old files back from any point of doSwap: the new ones that are in the working
// folder go back to TABLAS, then the old ones come back from ANTERIOR; checked after. With
// `onlyMoved`, a table the swap had not reached is left as it is, whatever it holds now
// (what `restore --force` asks for when Tempolan has written it since).
void undoSwap(const QString& workDir, const QString& replacing, const QList<SwapTable>& swap,
              bool onlyMoved = false) {
    const QString scratch = join(replacing, kScratch);
    const QString kept = join(replacing, kPrevious);
    QList<SwapTable> checked; // the tables that must be the old ones again
    for (const SwapTable& t : swap) {
        bool reached = false;
        for (auto it = t.after.cbegin(); it != t.after.cend(); ++it) {
            // Renames move a file whole: not in TABLAS means in the working folder.
            if (!exists(join(scratch, it.key())) && exists(join(workDir, it.key()))) {
                renamePath(join(workDir, it.key()), join(scratch, it.key()));
                reached = true;
            }
        }
        for (auto it = t.before.cbegin(); it != t.before.cend(); ++it)
            reached = reached || exists(join(kept, it.key()));
        if (reached || !onlyMoved)
            checked.append(t);
    }
    for (const SwapTable& t : swap) {
        for (auto it = t.before.cbegin(); it != t.before.cend(); ++it) {
            if (exists(join(kept, it.key())))
                renamePath(join(kept, it.key()), join(workDir, it.key()));
        }
    }
    syncFolder(workDir);
    const QStringList wrong = tablesNotAs(workDir, checked, &SwapTable::before);
    if (!wrong.isEmpty())
        fail(QStringLiteral("Las tablas %1 no han quedado como estaban: lo que queda de ellas "
                            "sigue en %2.")
                 .arg(wrong.join(QStringLiteral(", ")), native(replacing)));
}

// The replacement has completed: its ANTERIOR becomes the set `restore` puts back, in place
// of the one before, and the rest goes. Can be repeated after an interruption.
void finishSwap(const QString& backup) {
    const QString replacing = join(backup, kReplacing);
    const QString kept = join(replacing, kPrevious);
    const QString previous = join(backup, kPrevious);
    if (exists(kept)) {
        if (exists(previous)) {
            removeFolder(backup, kDiscard);
            renamePath(previous, join(backup, kDiscard));
        }
        renamePath(kept, previous);
        syncFolder(backup);
    }
    removeFolder(backup, kReplacing);
    removeFolder(backup, kDiscard);
}

// A replacement the process did not see through: finished when it had completed, else
// undone. Returns the line for the user.
QString finishOrUndoSwap(const QString& workDir, bool force, bool* undone) {
    const QString backup = backupFolder(workDir);
    const QString replacing = join(backup, kReplacing);
    if (exists(join(replacing, kDone))) {
        readSealed(join(replacing, kDone)); // whole, or the run's end is in doubt
        finishSwap(backup);
        return QStringLiteral("La última transformación terminó, pero no llegó a ordenar sus "
                              "copias de seguridad; ya están en orden.");
    }
    QList<SwapTable> swap;
    Manifest m;
    try {
        swap = readSwap(replacing);
        m = readManifest(join(replacing, kPrevious));
    } catch (const RunError& e) {
        fail(QStringLiteral("La última transformación no terminó de sustituir las tablas de "
                            "trabajo, y lo que dejó (en %1) no se puede usar para reponerlas: "
                            "%2 No se ha tocado nada.")
                 .arg(native(replacing), e.message()));
    }
    if (!force) {
        refuseCopiesOfAnotherFolder(backup, m, workDir, replacing);
        // Each file there must be the one from before or the one the run put in.
        const QList<Entry> all = listFolder(workDir);
        QStringList changed;
        for (const SwapTable& t : swap) {
            const QMap<QString, QString> now = checksumsOfTable(workDir, all, t.name);
            for (auto it = now.cbegin(); it != now.cend(); ++it) {
                if (t.before.value(it.key()) != it.value() &&
                    t.after.value(it.key()) != it.value()) {
                    changed << t.name;
                    break;
                }
            }
        }
        if (!changed.isEmpty())
            failChangedSince(changed);
    }
    undoSwap(workDir, replacing, swap, force);
    removeFolder(backup, kReplacing);
    if (undone)
        *undone = true;
    return QStringLiteral("La última transformación no terminó: las tablas de trabajo de %1 se "
                          "han dejado como estaban antes de ella.")
        .arg(native(workDir));
}

// ---- What an earlier version left: a run in progress in EN_CURSO --------------------------
// That version copied the tables aside and rewrote them in place, step by step, noting in
// DIARIO which it had started and finished. Its copies are still put back after an update.

struct LegacyJournal {
    QSet<QString> open;
    QHash<QString, QMap<QString, QString>> closed;
};

LegacyJournal readLegacyJournal(const QString& folder) {
    LegacyJournal j;
    QString current;
    for (const QString& line : readSealed(join(folder, kLegacyJournal))) {
        const QStringList p = line.split(u'\t');
        if (p.size() == 2 && p[0] == QLatin1String("ABIERTA")) {
            j.open.insert(p[1].toUpper());
            j.closed.remove(p[1].toUpper());
        } else if (p.size() == 2 && p[0] == QLatin1String("CERRADA")) {
            current = p[1].toUpper();
            j.open.remove(current);
            j.closed[current] = {};
        } else if (p.size() == 3 && p[0] == QLatin1String("ARCHIVO") && !current.isEmpty()) {
            j.closed[current].insert(p[1], p[2]);
        }
    }
    return j;
}

QString finishLegacyRun(const QString& workDir, bool force, bool* undone) {
    const QString backup = backupFolder(workDir);
    const QString inProgress = join(backup, kLegacyInProgress);
    if (exists(join(inProgress, kDone))) {
        // That run had finished: its copies are the set to restore.
        readSealed(join(inProgress, kDone));
        const QString previous = join(backup, kPrevious);
        if (exists(previous)) {
            removeFolder(backup, kDiscard);
            renamePath(previous, join(backup, kDiscard));
        }
        renamePath(inProgress, previous);
        syncFolder(backup);
        removeFolder(backup, kDiscard);
        return QStringLiteral("La última transformación terminó, pero no llegó a ordenar sus "
                              "copias de seguridad; ya están en orden.");
    }
    Manifest m;
    LegacyJournal j;
    try {
        m = readManifest(inProgress);
        j = readLegacyJournal(inProgress);
    } catch (const RunError& e) {
        fail(QStringLiteral("La última transformación no terminó, y sus copias de seguridad (en "
                            "%1) no se pueden usar para reponer las tablas de trabajo: %2 No se "
                            "ha tocado nada.")
                 .arg(native(inProgress), e.message()));
    }
    const QList<Entry> all = listFolder(workDir);
    if (!force) {
        refuseCopiesOfAnotherFolder(backup, m, workDir, inProgress);
        QStringList changed;
        for (const KeptTable& t : m.tables) {
            const QString key = t.name.toUpper();
            if (t.onlyIfMissing || j.open.contains(key))
                continue; // being rewritten when the run stopped: anything goes
            const QMap<QString, QString> now = checksumsOfTable(workDir, all, t.name);
            if (!now.isEmpty() && now != t.files &&
                !(j.closed.contains(key) && now == j.closed.value(key)))
                changed << t.name;
        }
        if (!changed.isEmpty())
            failChangedSince(changed);
    }
    // The copies renamed over what is there: on the same disk this needs no free space.
    for (const KeptTable& t : m.tables) {
        const QList<Entry> now = filesOfTable(all, t.name);
        if (t.onlyIfMissing && !now.isEmpty())
            continue;
        for (const Entry& e : now)
            if (!t.files.contains(e.name))
                removeFile(join(workDir, e.name),
                           QStringLiteral("No se puede borrar %1 para reponer la tabla %2")
                               .arg(native(join(workDir, e.name)), t.name));
        for (auto it = t.files.cbegin(); it != t.files.cend(); ++it)
            if (exists(join(inProgress, it.key())))
                renamePath(join(inProgress, it.key()), join(workDir, it.key()));
    }
    syncFolder(workDir);
    const QList<Entry> after = listFolder(workDir);
    QStringList wrong;
    for (const KeptTable& t : m.tables) {
        if (t.onlyIfMissing && !filesOfTable(all, t.name).isEmpty())
            continue;
        if (checksumsOfTable(workDir, after, t.name) != t.files)
            wrong << t.name;
    }
    if (!wrong.isEmpty())
        fail(QStringLiteral("Las tablas %1 no han quedado como estaban: la copia de seguridad de "
                            "%2 no coincide con lo repuesto. Las copias que quedan siguen en %2.")
                 .arg(wrong.join(QStringLiteral(", ")), native(inProgress)));
    removeFolder(backup, kLegacyInProgress);
    if (undone)
        *undone = true;
    return QStringLiteral("La última transformación no terminó: las tablas de trabajo de %1 se "
                          "han repuesto como estaban antes de ella.")
        .arg(native(workDir));
}

// What the run that replaces tables is, for messages.
QString runName(const SetOrigin& origin) {
    return origin.by == SetOrigin::By::Import ? QStringLiteral("la importación")
                                              : QStringLiteral("la reposición");
}

} // namespace

QString backupFolder(const QString& workDir) {
    return tables::toolFolder(workDir);
}

// ---- The lock ----------------------------------------------------------------------

struct FolderLock::Impl {
    tables::LockedFile file;
};

FolderLock::FolderLock(const QString& workDir, Need need) : d(std::make_unique<Impl>()) {
    const QString backup = backupFolder(workDir);
    // Without the lock only where the folder cannot be written at all, which no import
    // can do either, and never over a run that did not finish. why: a sentence.
    const auto withoutLock = [&](const QString& why) {
        const bool readOnly =
            !QFileInfo(exists(backup) ? backup : workDir).isWritable() ||
            (exists(join(backup, kLockFile)) && !QFileInfo(join(backup, kLockFile)).isWritable());
        if (need == Need::IfWritable && readOnly) {
            if (exists(join(backup, kReplacing)) || exists(join(backup, kLegacyInProgress)))
                fail(QStringLiteral("La última importación en %1 no terminó y la carpeta de "
                                    "trabajo no se puede escribir, así que no se pueden reponer "
                                    "sus tablas. Dé permiso para escribir en ella y vuelva a "
                                    "empezar; no se ha hecho nada.")
                         .arg(native(workDir)));
            return;
        }
        fail(QStringLiteral("No se puede escribir en la carpeta de trabajo %1: %2 No se ha hecho "
                            "nada.")
                 .arg(native(workDir), why));
    };
    try {
        makeFolder(backup);
    } catch (const RunError& e) {
        withoutLock(e.message());
        return;
    }
    QString why;
    using tables::LockedFile;
    // Another run holding the lock is told at once, not waited for as a scanner's hold.
    switch (d->file.open(join(backup, kLockFile), LockedFile::Lock::Exclusive, true, &why,
                         tables::OnHold::Fail)) {
    case LockedFile::OpenResult::Ok:
        return;
    case LockedFile::OpenResult::Locked:
        fail(QStringLiteral("Otra transformación está usando la carpeta de trabajo %1; espere a "
                            "que termine.")
                 .arg(native(workDir)));
    case LockedFile::OpenResult::Missing:
    case LockedFile::OpenResult::Failed:
        withoutLock(
            QStringLiteral("no se puede abrir %1: %2.").arg(native(join(backup, kLockFile)), why));
        return;
    }
}

FolderLock::~FolderLock() = default;

bool FolderLock::ownsLock() const {
    return d->file.isOpen();
}

// ---- After a kill --------------------------------------------------------------------

QString finishInterrupted(const QString& workDir, bool force, bool* undone) {
    if (undone)
        *undone = false;
    const QString backup = backupFolder(workDir);
    if (!exists(backup))
        return {};
    removeFolder(backup, kDiscard);
    removeFolder(backup, kPreparing); // a run at work: the working folder was not touched
    if (exists(join(backup, kReplacing)))
        return finishOrUndoSwap(workDir, force, undone);
    if (exists(join(backup, kLegacyInProgress)))
        return finishLegacyRun(workDir, force, undone);
    return {};
}

// ---- Staging and replacing a set of tables ------------------------------------------------

struct StagedTables::Impl {
    QString workDir;
    QString backup;
    QString token;
    QStringList tables;
    QHash<QString, QMap<QString, QString>> copied; // table -> file -> checksum
    // What the scratch folder held when last looked at, likewise: reused by replace(),
    // which checks the tables it puts in place against it.
    QHash<QString, QMap<QString, QString>> built;
    bool handedOver = false; // the scratch folder is the replacement's now
};

StagedTables::StagedTables(const QString& workDir, const QStringList& tables)
    : d(std::make_unique<Impl>()) {
    d->workDir = workDir;
    d->backup = backupFolder(workDir);
    d->tables = tables;
    makeFolder(d->backup);
    d->token = folderToken(d->backup, true);
    removeFolder(d->backup, kPreparing);
    const QString scratch = folder();
    makeFolder(scratch);
    const QList<Entry> all = listFolder(workDir);
    for (const QString& table : tables) {
        QMap<QString, QString>& sums = d->copied[table];
        for (const Entry& e : filesOfTable(all, table)) {
            const QString path = join(workDir, e.name);
            if (e.kind == Kind::Link)
                fail(QStringLiteral("%1 es un enlace simbólico: la importación lo cambiaría por "
                                    "un archivo normal. Ponga en su lugar la tabla misma y vuelva "
                                    "a empezar; no se ha tocado nada.")
                         .arg(native(path)));
            if (e.kind != Kind::File)
                fail(QStringLiteral("%1 no es un archivo normal: no se puede usar como tabla. "
                                    "Quítelo de la carpeta de trabajo y vuelva a empezar.")
                         .arg(native(path)));
            // Only a scratch copy: nothing is lost if it never reaches the disk.
            sums.insert(e.name, copyFile(path, join(scratch, e.name), false));
        }
    }
}

StagedTables::~StagedTables() {
    if (d->handedOver)
        return;
    try {
        // Not waited for: the run has failed already, and the next run removes it.
        removeFolder(d->backup, kPreparing, tables::OnHold::Fail);
    } catch (...) {
        // The next run removes it.
    }
}

QString StagedTables::folder() const {
    return join(join(d->backup, kPreparing), kScratch);
}

QStringList StagedTables::changedTables() const {
    const QList<Entry> all = listFolder(folder());
    QStringList changed;
    for (const QString& t : d->tables) {
        d->built[t] = checksumsOfTable(folder(), all, t);
        if (d->built.value(t) != d->copied.value(t))
            changed << t;
    }
    return changed;
}

QString StagedTables::replace(const SetOrigin& origin) {
    const QString scratch = folder();
    const QString& workDir = d->workDir;
    if (d->built.isEmpty())
        changedTables();
    QList<SwapTable> swap;
    for (const QString& t : d->tables) {
        if (d->built.value(t) != d->copied.value(t))
            swap.append({t, d->copied.value(t), d->built.value(t)});
    }
    // Nothing to put in place: the set `restore` puts back stays the one of the last run
    // that changed something, rather than an empty one.
    if (swap.isEmpty())
        return {};

    // Tempolan may have written a table meanwhile, or hold one now: refuse before anything
    // is touched.
    const QStringList changed = tablesNotAs(workDir, swap, &SwapTable::before);
    if (!changed.isEmpty())
        fail(QStringLiteral("%1 ha(n) cambiado en la carpeta de trabajo %2 desde que empezó %3 "
                            "(quizá se ha trabajado en Tempolan): no se ha sustituido ninguna "
                            "tabla. Vuelva a empezar cuando Tempolan no esté usando las tablas.")
                 .arg(changed.join(QStringLiteral(", ")), native(workDir), runName(origin)));
    QStringList held;
    for (const SwapTable& t : swap)
        for (auto it = t.before.cbegin(); it != t.before.cend(); ++it)
            if (tables::detail::heldByOther(join(workDir, it.key())) && !held.contains(t.name))
                held << t.name;
    if (!held.isEmpty())
        fail(QStringLiteral("%1 está(n) abierta(s) en otro programa (quizá Tempolan): no se ha "
                            "sustituido ninguna tabla. Ciérrelo y vuelva a empezar.")
                 .arg(held.join(QStringLiteral(", "))));

    // The record first, the new tables on the disk, then the scratch folder becomes the
    // replacement in one rename: from there on the next run finishes or undoes it.
    const QString preparing = join(d->backup, kPreparing);
    const QString kept = join(preparing, kPrevious);
    makeFolder(kept);
    Manifest m{workDir, d->token, origin, {}};
    QMap<QString, QString> written;
    for (const SwapTable& t : swap) {
        m.tables.append({t.name, false, t.before});
        for (auto it = t.after.cbegin(); it != t.after.cend(); ++it) {
            written.insert(it.key(), it.value());
            QString why;
            if (!syncFile(join(scratch, it.key()), &why))
                failFile(QStringLiteral("No se puede guardar en el disco la tabla %1")
                             .arg(native(join(scratch, it.key()))),
                         why);
        }
    }
    syncFolder(scratch);
    writeSealed(join(kept, kManifest), manifestText(m));
    writeSealed(join(kept, kDone), fileLines(written));
    writeSealed(join(preparing, kSwap), swapText(swap));
    const QString replacing = join(d->backup, kReplacing);
    renamePath(preparing, replacing);
    syncFolder(d->backup);
    d->handedOver = true;

    try {
        doSwap(workDir, replacing, swap);
        writeSealed(join(replacing, kDone), {});
    } catch (const RunError& e) {
        const QString why = e.message();
        try {
            undoSwap(workDir, replacing, swap);
            removeFolder(d->backup, kReplacing);
        } catch (const RunError& notBack) {
            fail(QStringLiteral("%1\n\nAdemás, no se han podido dejar todavía las tablas de "
                                "trabajo como estaban: %2 La próxima transformación terminará de "
                                "reponerlas.")
                     .arg(why, notBack.message()));
        }
        fail(QStringLiteral("%1\nNo se ha sustituido ninguna tabla: las tablas de trabajo siguen "
                            "como estaban.")
                 .arg(why));
    }
    // The tables are in place: what fails from here on is only tidying up, which the next
    // run finishes.
    try {
        finishSwap(d->backup);
    } catch (const RunError& e) {
        return QStringLiteral("Las tablas de trabajo se han escrito enteras, pero no se han podido "
                              "ordenar las copias de seguridad: %1 La próxima transformación lo "
                              "terminará.")
            .arg(e.message());
    }
    return {};
}

// ---- restore ---------------------------------------------------------------------------

std::optional<RestorableSet> restorableSet(const QString& workDir) {
    const QString previous = join(backupFolder(workDir), kPrevious);
    if (!exists(join(previous, kDone)))
        return std::nullopt;
    const Manifest m = readManifest(previous);
    RestorableSet set;
    set.originKnown = m.origin.has_value();
    if (m.origin)
        set.origin = *m.origin;
    for (const KeptTable& t : m.tables)
        set.tables << t.name;
    set.folder = previous;
    return set;
}

RestoreResult restoreLastImport(const QString& workDir, bool force) {
    RestoreResult r;
    const QString backup = backupFolder(workDir);
    const QString previous = join(backup, kPrevious);
    if (!exists(join(previous, kDone))) {
        r.message = QStringLiteral("No hay nada que reponer en %1: ninguna importación ha "
                                   "terminado allí desde que se guardan copias.")
                        .arg(native(workDir));
        return r;
    }
    const Manifest m = readManifest(previous);
    const QMap<QString, QString> written = fileSums(readSealed(join(previous, kDone)));
    const QList<Entry> all = listFolder(workDir);
    QStringList names;
    for (const KeptTable& t : m.tables) {
        names << t.name;
        if (t.onlyIfMissing)
            continue;
        QMap<QString, QString> expected;
        for (auto it = written.cbegin(); it != written.cend(); ++it) {
            if (QFileInfo(it.key()).completeBaseName().compare(t.name, Qt::CaseInsensitive) == 0)
                expected.insert(it.key(), it.value());
        }
        if (checksumsOfTable(workDir, all, t.name) != expected)
            r.changed << t.name;
    }
    if (!r.changed.isEmpty() && !force) {
        r.message = QStringLiteral("No se ha repuesto nada: %1 ha(n) cambiado desde la última "
                                   "importación (quizá se ha trabajado en Tempolan). Para "
                                   "reponer de todos modos, use «veltra-tempolan restore "
                                   "--force» en la carpeta del programa.")
                        .arg(r.changed.join(QStringLiteral(", ")));
        return r;
    }
    // The kept set is built in a scratch folder and put in place as an import's tables
    // are: the set it replaces becomes the one a second restore puts back.
    StagedTables staged(workDir, names);
    const QString scratch = staged.folder();
    const QList<Entry> current = listFolder(scratch);
    for (const KeptTable& t : m.tables) {
        const QList<Entry> now = filesOfTable(current, t.name);
        if (t.onlyIfMissing && !now.isEmpty())
            continue; // what the user typed since stays
        for (const Entry& e : now)
            removeFile(join(scratch, e.name),
                       QStringLiteral("No se puede borrar %1").arg(native(join(scratch, e.name))));
        for (auto it = t.files.cbegin(); it != t.files.cend(); ++it)
            if (copyFile(join(previous, it.key()), join(scratch, it.key()), false) != it.value())
                fail(QStringLiteral("La copia de seguridad %1 no es la que se guardó: no se ha "
                                    "repuesto nada.")
                         .arg(native(join(previous, it.key()))));
    }
    r.tables = staged.changedTables();
    if (r.tables.isEmpty()) {
        r.message = QStringLiteral("Las tablas de %1 ya están como antes de la última importación: "
                                   "no hay nada que reponer.")
                        .arg(native(workDir));
        return r;
    }
    r.warning = staged.replace({SetOrigin::By::Restore, {}, QDateTime::currentDateTime()});
    r.restored = true;
    r.message = QStringLiteral("Repuestas las tablas de %1 como estaban antes de la última "
                               "importación: %2.")
                    .arg(native(workDir), r.tables.join(QStringLiteral(", ")));
    return r;
}

RestoreResult undoLastImport(const QString& workDir, bool force) {
    const FolderLock lock(workDir, FolderLock::Need::Required);
    bool undone = false;
    const QString line = finishInterrupted(workDir, force, &undone);
    // A replacement that did not finish is the last one: undoing it is the restore.
    if (undone) {
        RestoreResult r;
        r.restored = true;
        r.message = line;
        return r;
    }
    RestoreResult r = restoreLastImport(workDir, force);
    if (!line.isEmpty())
        r.message = line + u'\n' + r.message;
    return r;
}

} // namespace run
