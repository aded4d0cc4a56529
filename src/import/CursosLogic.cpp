/*
 * Backs the dialog in which each CURSOST row gets a level code and a course code. Showing reads
 * the table into rows_, after optionally copying saved codes from CURSOST2 by key. Edits go
 * through setCode, which moves the table cursor to the row, puts it in edit and mirrors the stored
 * value into rows_. At most one row is in edit: moving to another row, leaving the grid, refresh
 * and every ending post it first. confirm either records Incomplete and shows the missing-data
 * message, or saves the codes into CURSOST2; both then close the table, and the caller reads
 * ending to decide whether to build a new dialog.
 */
#include "import/CursosLogic.h"

#include "tables/Table.h"
#include "tables/WorkingTables.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <utility>

using tables::FieldDef;
using tables::Table;

namespace {

const QString& kCursos = tables::CURSOST::kName;
// CURSOST2 holds the codes saved by earlier OKs, matched to CURSOST rows by CLAVE.
const QString& kCursos2 = tables::CURSOST2::kName;
const QString& kClave = tables::CURSOST::CLAVE;
const QString& kEstud = tables::CURSOST::ESTUD;
const QString& kNivel = tables::CURSOST::NIVEL;
const QString& kCurso = tables::CURSOST::CURSO;

QString cursos2Path(const QString& folder) {
    return tables::tableFile(folder, kCursos2);
}

// Removes the characters U+0000 to U+0020 at both ends.
QString trimControls(const QString& s) {
    // Unlike QString::trimmed, every character up to the space counts as blank, so a field padded
    // with NULs or spaces trims to empty.
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

} // namespace

const QString CursosLogic::kRecoveryCaption =
    QStringLiteral("Recuperación de Niveles y Cursos importados anteriormente");
// Line feed, then carriage return: the order the message has always had.
const QString CursosLogic::kRecoveryText =
    QStringLiteral("Existen Niveles y Cursos ya definidos de una Importación anterior.\n\r"
                   "¿Quiere recuperar las codificaciones introducidas anteriormente?");
const QString CursosLogic::kRecoverButton = QStringLiteral("&Recuperar");
const QString CursosLogic::kNoRecoverButton =
    QStringLiteral("&No recuperar (borrar los códigos guardados)");
const QString CursosLogic::kMissingMessage = QStringLiteral("¡Atención! Falta algún Dato");

CursosLogic::CursosLogic(RunHost& host, ImportQuestions& questions, QString workDir, bool repeated)
    : host_(host), questions_(questions), workDir_(std::move(workDir)), repeated_(repeated) {}

CursosLogic::~CursosLogic() {
    // Only releases the table. Every way out of the dialog posts, where a failure is
    // reported; a row still in edit here was confirmed by nobody, and a post that failed
    // now could not be told to anyone.
    if (isEditing())
        cursos_.cancel();
}

QList<FieldDef> CursosLogic::fields() {
    return tables::CURSOST::fields();
}

// A code counts as missing when nothing is left after trimming, so padding alone never fills it.
bool CursosLogic::isMissing(const QString& code) {
    return trimControls(code).isEmpty();
}

bool CursosLogic::isOpen() const {
    return cursos_.isOpen();
}

void CursosLogic::notify() {
    if (changed)
        changed();
}

// ---- Showing ----

void CursosLogic::show() {
    openAndRecover([this] { return questions_.recoverSavedCodes(); });
}

void CursosLogic::recover(bool accept) {
    openAndRecover([accept] { return accept; });
}

// Runs once per object, because shown_ blocks a second showing. Recovery is offered only when
// CURSOST2 exists and recoverySettled was not called. askRecovery is either the question to the
// user (show) or a fixed answer (recover).
void CursosLogic::openAndRecover(const std::function<bool()>& askRecovery) {
    if (shown_)
        return;
    shown_ = true;
    cursos_.open(workDir_, kCursos, tables::OpenMode::Shared);
    // cursor_ is the row the table cursor is known to be on, and -1 means unknown, so the next
    // goTo starts from the first row.
    cursor_ = -1;

    if (!recoverySettled_ && tables::FileExists(cursos2Path(workDir_))) {
        if (askRecovery()) {
            Table saved;
            saved.open(workDir_, kCursos2, tables::OpenMode::Shared);
            for (cursos_.first(); !cursos_.atEnd(); cursos_.next()) {
                // Matched by CLAVE; a row whose key is not in CURSOST2 keeps the codes it has.
                if (saved.locate(kClave, {cursos_.text(kClave)})) {
                    cursos_.edit();
                    cursos_.setText(kNivel, saved.text(kNivel));
                    cursos_.setText(kCurso, saved.text(kCurso));
                    cursos_.post();
                }
            }
            saved.close();
        } else {
            // Declining throws the saved codes away at once; the next complete OK makes
            // a new CURSOST2. The import kept a copy before its first step, which a run
            // that does not finish puts back and `restore` gives back after one that
            // does. The index file, if any, is left as it always was.
            tables::DeleteTableFile(cursos2Path(workDir_));
        }
    }
    // On a repeated showing showForzar_ starts set; enterColumn clears it.
    if (repeated_)
        showForzar_ = true;
    loadRows();
    notify();
}

// Rereads every row from the table and clamps current_ to the new count. For example, current 7
// with 5 rows becomes 4; with no rows it becomes 0.
void CursosLogic::loadRows() {
    rows_.clear();
    if (!cursos_.isOpen())
        return;
    for (cursos_.first(); !cursos_.atEnd(); cursos_.next())
        rows_.append({cursos_.text(kClave), cursos_.text(kEstud), cursos_.text(kNivel),
                      cursos_.text(kCurso)});
    cursor_ = -1;
    if (current_ >= rows_.size())
        current_ = rows_.isEmpty() ? 0 : int(rows_.size()) - 1;
}

// ---- Moving and editing, as the grid and the navigator do ----

void CursosLogic::postPending() {
    if (cursos_.isOpen() && cursos_.isEditing())
        cursos_.post();
    editRow_ = -1;
}

// Moves the table cursor to row i with next calls: forwards from cursor_ when it is at or before
// i, otherwise from the first row. For example, cursor_ 2 and i 5 takes three next calls, while i
// 1 restarts at first and takes one. A row in edit elsewhere is posted before the cursor leaves
// it.
void CursosLogic::goTo(int i) {
    if (cursor_ == i)
        return;
    if (editRow_ >= 0 && editRow_ != i)
        postPending();
    int from = cursor_;
    if (from < 0 || from > i) {
        cursos_.first();
        from = 0;
    }
    for (; from < i; ++from)
        cursos_.next();
    cursor_ = i;
}

bool CursosLogic::isEditing() const {
    return cursos_.isOpen() && cursos_.isEditing();
}

void CursosLogic::setCurrentRow(int i) {
    if (rows_.isEmpty()) {
        current_ = 0;
        return;
    }
    // For example, -3 gives 0, and 9 with 5 rows gives 4.
    i = std::clamp(i, 0, int(rows_.size()) - 1);
    // A row in edit other than the new current one is posted, so an edit never spans two rows.
    if (i != current_ && editRow_ >= 0 && editRow_ != i)
        postPending();
    current_ = i;
}

// Puts the current row in edit; ignored while already editing, so editRow_ keeps naming the row in
// edit.
void CursosLogic::edit() {
    if (!cursos_.isOpen() || rows_.isEmpty() || isEditing())
        return;
    goTo(current_);
    cursos_.edit();
    editRow_ = current_;
}

void CursosLogic::post() {
    postPending();
}

void CursosLogic::cancel() {
    if (!isEditing())
        return;
    // After cancel the table holds the row's values from before the edit, and rows_ takes them
    // back so the grid matches.
    const int r = editRow_;
    cursos_.cancel();
    editRow_ = -1;
    if (r >= 0 && r < rows_.size()) {
        rows_[r].nivel = cursos_.text(kNivel);
        rows_[r].curso = cursos_.text(kCurso);
    }
    notify();
}

void CursosLogic::refresh() {
    if (!cursos_.isOpen())
        return;
    postPending();
    loadRows();
    notify();
}

// Out-of-range rows and a closed table are ignored. Otherwise the row becomes current, the cursor
// moves to it and it goes into edit, unless that row is already in edit.
void CursosLogic::setCode(int i, const QString& field, const QString& value) {
    if (!cursos_.isOpen() || i < 0 || i >= rows_.size())
        return;
    setCurrentRow(i);
    goTo(i);
    // If setCurrentRow or goTo posted an earlier row, the table is no longer editing here, so the
    // edit starts on row i.
    if (!cursos_.isEditing()) {
        cursos_.edit();
        editRow_ = i;
    }
    cursos_.setText(field, value);
    // What the table holds now (cut to the field's width).
    const QString stored = cursos_.text(field);
    if (field == kNivel)
        rows_[i].nivel = stored;
    else
        rows_[i].curso = stored;
}

void CursosLogic::setNivel(int i, const QString& value) {
    setCode(i, kNivel, value);
}

void CursosLogic::setCurso(int i, const QString& value) {
    setCode(i, kCurso, value);
}

void CursosLogic::enterGrid() {
    // An empty table has no row to edit; nothing is appended.
    if (!cursos_.isOpen() || rows_.isEmpty() || cursos_.isEditing())
        return;
    edit();
}

void CursosLogic::leaveGrid() {
    if (isEditing())
        postPending();
}

// Hides the forced-exit choice once; later calls neither change it nor notify.
void CursosLogic::enterColumn() {
    if (!showForzar_)
        return;
    showForzar_ = false;
    notify();
}

// ---- OK and forced exit ----

bool CursosLogic::findGap() {
    // Scans CURSOST itself rather than rows_, stopping at the first row missing either code. The
    // scan moves the cursor, so cursor_ becomes unknown.
    bool gap = false;
    for (cursos_.first(); !cursos_.atEnd(); cursos_.next()) {
        if (isMissing(cursos_.text(kNivel)) || isMissing(cursos_.text(kCurso))) {
            gap = true;
            break;
        }
    }
    cursor_ = -1;
    return gap;
}

namespace {

// Saves the codes of CURSOST's rows into CURSOST2: a key already there gets the row's
// level and course, a new key a copy of the row.
void saveRows(const QString& workDir, Table& cursos) {
    // CURSOST2 is created with CURSOST's fields on the first save.
    if (!tables::FileExists(cursos2Path(workDir)))
        tables::CreateTable(workDir, kCursos2, CursosLogic::fields());
    Table saved;
    saved.open(workDir, kCursos2, tables::OpenMode::Shared);
    saved.holdWrites();
    const QList<FieldDef> all = CursosLogic::fields();
    for (cursos.first(); !cursos.atEnd(); cursos.next()) {
        // An existing key keeps its other fields; only level and course are overwritten.
        if (saved.locate(kClave, {cursos.text(kClave)})) {
            saved.edit();
            saved.setText(kNivel, cursos.text(kNivel));
            saved.setText(kCurso, cursos.text(kCurso));
        } else {
            saved.append();
            for (const FieldDef& f : all)
                saved.setText(f.name, cursos.text(f.name));
        }
        saved.post();
    }
    saved.close();
}

} // namespace

void CursosLogic::saveCodes() {
    saveRows(workDir_, cursos_);
    cursor_ = -1;
}

// Copies into CURSOST2 only the CURSOST rows that have both codes, without opening a dialog.
void CursosLogic::saveTypedCodes(const QString& workDir) {
    saveTypedRows(workDir, typedRows(workDir));
}

QList<CursosLogic::Row> CursosLogic::typedRows(const QString& workDir) {
    QList<Row> rows;
    // Without CURSOST the list is empty, and saveTypedRows then does nothing, not even creating
    // CURSOST2.
    if (!tables::FileExists(tables::tableFile(workDir, kCursos)))
        return rows;
    Table cursos;
    cursos.open(workDir, kCursos, tables::OpenMode::Shared);
    for (cursos.first(); !cursos.atEnd(); cursos.next()) {
        if (!isMissing(cursos.text(kNivel)) && !isMissing(cursos.text(kCurso)))
            rows.append({cursos.text(kClave), cursos.text(kEstud), cursos.text(kNivel),
                         cursos.text(kCurso)});
    }
    cursos.close();
    return rows;
}

void CursosLogic::saveTypedRows(const QString& workDir, const QList<Row>& rows) {
    if (rows.isEmpty())
        return;
    if (!tables::FileExists(cursos2Path(workDir)))
        tables::CreateTable(workDir, kCursos2, fields());
    Table saved;
    saved.open(workDir, kCursos2, tables::OpenMode::Shared);
    saved.holdWrites();
    for (const Row& r : rows) {
        // A new key gets CLAVE and ESTUD as well; an existing key keeps its ESTUD.
        if (saved.locate(kClave, {r.clave})) {
            saved.edit();
        } else {
            saved.append();
            saved.setText(kClave, r.clave);
            saved.setText(kEstud, r.estud);
        }
        saved.setText(kNivel, r.nivel);
        saved.setText(kCurso, r.curso);
        saved.post();
    }
    saved.close();
}

// Posts any edit, then takes one of two paths. With a gap, it marks Incomplete, sets
// showIncidencias_ and notifies before the message, then sets showForzar_ and notifies again after
// it. Without a gap, it saves the codes and marks Saved. Both paths close the table, so this
// object cannot be shown again.
void CursosLogic::confirm() {
    if (!cursos_.isOpen())
        return;
    postPending();
    if (findGap()) {
        ending = Ending::Incomplete;
        showIncidencias_ = true;
        notify();
        host_.showMessage(kMissingMessage);
        showForzar_ = true;
        notify();
    } else {
        saveCodes();
        ending = Ending::Saved;
    }
    close();
}

// Closes without saving; CrearCursos returns true for a ForcedExit ending.
void CursosLogic::forceExit() {
    close();
    ending = Ending::ForcedExit;
}

void CursosLogic::close() {
    // editRow_ and cursor_ are reset because they refer to the table being closed.
    if (cursos_.isOpen()) {
        editRow_ = -1;
        cursor_ = -1;
        cursos_.close(); // posts a row left in edit
    }
}

// ---- Without a screen ----

void CursosLogic::applyCodes(const QHash<QString, Codes>& codes) {
    if (!cursos_.isOpen())
        return;
    postPending();
    for (int i = 0; i < rows_.size(); ++i) {
        const auto it = codes.constFind(rows_.at(i).clave);
        if (it == codes.constEnd())
            continue;
        setNivel(i, it->nivel);
        setCurso(i, it->curso);
        postPending();
    }
    notify();
}

namespace {

// The course a name starts with: "1º ESO", "2.º Bachillerato", "3er curso", "4 ESO".
QString leadingOrdinal(const QString& name) {
    static const QRegularExpression ordinal(
        QStringLiteral("^\\s*(\\d{1,2})\\s*(?:\\.?\\s*[ºª°]|er|ero|do|to|ro)?(?=\\s|$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = ordinal.match(name);
    if (!m.hasMatch())
        return {};
    return QString::number(m.captured(1).toInt());
}

} // namespace

// For each row missing a code, the level comes from the CURSOST2 row with the same trimmed ESTUD.
// The course comes from that row too, or from the leading ordinal of ESTUD when it has none. Codes
// already present are never replaced. The result counts rows that got something and rows still
// lacking a code.
CursosLogic::Proposal CursosLogic::proposeCodes() {
    Proposal p;
    if (!cursos_.isOpen())
        return p;
    postPending();
    // The saved codes by the offering's name; the first row of a name wins.
    QHash<QString, Codes> byName;
    if (tables::FileExists(cursos2Path(workDir_))) {
        Table saved;
        saved.open(workDir_, kCursos2, tables::OpenMode::Shared);
        for (saved.first(); !saved.atEnd(); saved.next()) {
            const QString name = trimControls(saved.text(kEstud));
            if (!name.isEmpty() && !byName.contains(name))
                byName.insert(name, {saved.text(kNivel), saved.text(kCurso)});
        }
        saved.close();
    }
    for (int i = 0; i < rows_.size(); ++i) {
        const Row r = rows_.at(i);
        if (!isMissing(r.nivel) && !isMissing(r.curso))
            continue;
        bool filled = false;
        // An unknown name gives a Codes whose values count as missing, so the course then rests on
        // the ordinal alone.
        const Codes known = byName.value(trimControls(r.estud));
        if (isMissing(r.nivel) && !isMissing(known.nivel)) {
            setNivel(i, known.nivel);
            filled = true;
        }
        const QString curso = isMissing(known.curso) ? leadingOrdinal(r.estud) : known.curso;
        if (isMissing(r.curso) && !isMissing(curso)) {
            setCurso(i, curso);
            filled = true;
        }
        postPending();
        if (filled)
            ++p.filled;
        // Read from rows_ after the setters updated it, so remaining reflects the fill just made.
        if (isMissing(rows_.at(i).nivel) || isMissing(rows_.at(i).curso))
            ++p.remaining;
    }
    notify();
    return p;
}

// For example, filled 1 and remaining 3 give "Propuestos los códigos de 1 fila; faltan 3 filas.".
QString CursosLogic::proposalText(const Proposal& p) {
    const QString rows =
        p.filled == 1 ? QStringLiteral("1 fila") : QStringLiteral("%1 filas").arg(p.filled);
    const QString left = p.remaining == 0   ? QStringLiteral("no falta ninguno")
                         : p.remaining == 1 ? QStringLiteral("falta 1 fila")
                                            : QStringLiteral("faltan %1 filas").arg(p.remaining);
    return QStringLiteral("Propuestos los códigos de %1; %2.").arg(rows, left);
}

// For levels and courses separately, groups the trimmed values that match once upper-cased, in
// first-seen order. Each group with two or more spellings gets one sentence: levels "1a" and "1A"
// give "«1a» y «1A» serán niveles distintos".
QStringList CursosLogic::caseWarnings() const {
    QStringList sentences;
    const auto spellings = [&](auto code, const QString& what) {
        QList<QStringList> groups; // the spellings of one code, first seen first
        QHash<QString, int> groupOf;
        for (const Row& r : rows_) {
            const QString value = trimControls(code(r));
            if (value.isEmpty())
                continue;
            const QString folded = value.toUpper();
            const auto it = groupOf.constFind(folded);
            if (it == groupOf.constEnd()) {
                groupOf.insert(folded, int(groups.size()));
                groups.append({value});
            } else if (!groups[*it].contains(value)) {
                groups[*it].append(value);
            }
        }
        for (const QStringList& g : groups) {
            if (g.size() < 2)
                continue;
            QStringList quoted;
            for (const QString& v : g)
                quoted << QStringLiteral("«%1»").arg(v);
            const QString last = quoted.takeLast();
            sentences << QStringLiteral("%1 y %2 serán %3 distintos")
                             .arg(quoted.join(QStringLiteral(", ")), last, what);
        }
    };
    spellings([](const Row& r) { return r.nivel; }, QStringLiteral("niveles"));
    spellings([](const Row& r) { return r.curso; }, QStringLiteral("cursos"));
    return sentences;
}

// Keys of rows missing either code, each key once, in row order.
QStringList CursosLogic::keysLackingCodes() const {
    QStringList keys;
    QSet<QString> seen;
    for (const Row& r : rows_) {
        if ((isMissing(r.nivel) || isMissing(r.curso)) && !seen.contains(r.clave)) {
            seen.insert(r.clave);
            keys << r.clave;
        }
    }
    return keys;
}

// A gap returns false and leaves the table open and the ending untouched. Without a gap, confirm
// saves and closes.
bool CursosLogic::completeOk() {
    if (!cursos_.isOpen())
        return false;
    postPending();
    if (findGap())
        return false;
    confirm();
    return true;
}

// Maps each CLAVE in CURSOST2 to its codes, and when a key repeats, its first row wins. Without
// CURSOST2 the map is empty.
QHash<QString, CursosLogic::Codes> CursosLogic::savedCodes(const QString& folder) {
    QHash<QString, Codes> codes;
    if (!tables::FileExists(cursos2Path(folder)))
        return codes;
    Table saved;
    saved.open(folder, kCursos2, tables::OpenMode::Shared);
    for (saved.first(); !saved.atEnd(); saved.next()) {
        const QString key = saved.text(kClave);
        if (!codes.contains(key))
            codes.insert(key, {saved.text(kNivel), saved.text(kCurso)});
    }
    saved.close();
    return codes;
}
