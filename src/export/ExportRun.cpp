/*
 * Builds the export document in Exportar. It first opens the working tables through TablasExport,
 * then reads the chosen Veltra document for its school year and the codes it already knows, and
 * reads the dates from PERIODOS. It then cuts the document down to its prolog, adds a new SERVICIO
 * root and streams the non-regular and regular timetable groups to the result path. runExportWith
 * runs all of this inside run::runInFrame and ends as Stopped when Exportar returns false after a
 * PERIODOS message. Progress is shown as three phases, and starting each phase reports the one
 * before it as finished.
 */
#include "export/ExportRun.h"

#include "exchange/ExchangeNames.h"
#include "export/ExportInternal.h"
#include "run/RunFrame.h"
#include "tables/Folders.h"
#include "tables/Table.h"
#include "tables/WorkingTables.h"
#include "text/RunError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

// Built once on first use; a phase's position here is the index passed to stepStarted and
// stepFinished.
const QStringList& exportPhases() {
    static const QStringList phases = {QStringLiteral("lectura de datos"),
                                       QStringLiteral("horarios no regulares"),
                                       QStringLiteral("horarios regulares")};
    return phases;
}

namespace {

// Whether NAME.DBF is in the folder, found as the table store opens it.
bool ExisteTabla(const QString& carpeta, const QString& nombre) {
    return tables::FileExists(tables::tableFile(carpeta, nombre));
}

bool EsEspacioXml(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r');
}

// Everything between the chooser and the completion message; false when it stopped at
// the PERIODOS.DBF message.
bool Exportar(run::Run& r, const QString& elegido, const QString& carpeta, exchange::Document& held,
              const OpcionesExport& opciones) {
    // What the window shows while the run works: the export's three phases.
    const auto fase = [&r](int i) {
        // Starting phase i closes phase i-1, so only the last phase needs the explicit
        // stepFinished after commit.
        if (i > 0)
            r.host.stepFinished(i - 1, r.folders.workDir);
        r.host.stepStarted(i, int(exportPhases().size()), exportPhases().at(i));
    };
    fase(0);
    TablasExport tablas;
    EstadoExport estado;
    estado.informe = &r.report;
    // abrir throws when a required working table is missing, before the document is read. It
    // returns false when ORIGENES_C is missing or empty, and the catalogue tables are then not
    // open.
    estado.catalogos = tablas.abrir(carpeta);

    // The chosen document is loaded into the caller's held; a load failure ends the run with the
    // loader's own error text.
    held = exchange::Document::load(elegido);
    if (!held.ok())
        throw RunError(held.errorString());
    if (!held.selectSingle(QString::fromLatin1(exchange::kBlockPath)))
        throw RunError(QStringLiteral("El documento %1 no tiene el bloque SERVICIO/BLOQUE_DATOS "
                                      "de un documento de VELTRA.")
                           .arg(QDir::toNativeSeparators(elegido)));
    // Indentation between elements is not content: the first child is the first element
    // or the first text that is more than blanks.
    const std::optional<QString> primerGrupo = held.firstDataText();
    if (!primerGrupo)
        throw RunError(QStringLiteral("El bloque de datos del documento %1 está vacío: falta el "
                                      "año académico.")
                           .arg(QDir::toNativeSeparators(elegido)));
    estado.anno = AnnoEscolar(*primerGrupo);

    // Checked only after the document is read, so a bad document is reported before a missing
    // PERIODOS.
    if (!ExisteTabla(carpeta, tables::PERIODOS::kName)) {
        // The busy indicator is hidden here because runExportWith hides it only on the completed
        // path.
        r.hideBusy();
        r.host.showMessage(QStringLiteral(
            "ATENCIÓN - PERIODOS.DBF No encontrado - Importe de nuevo XML de VELTRA."));
        return false;
    }
    {
        tables::Table periodos;
        periodos.open(carpeta, tables::PERIODOS::kName, tables::OpenMode::Shared);
        periodos.first();
        if (periodos.atEnd()) {
            // Every activity would carry empty dates, which Veltra does not take.
            r.hideBusy();
            r.host.showMessage(QStringLiteral(
                "ATENCIÓN - PERIODOS.DBF está vacío - Importe de nuevo XML de VELTRA."));
            return false;
        }
        // Only the first row's start and end dates are kept; every later row is ignored.
        estado.fInicio = periodos.text(tables::PERIODOS::F_INICIO);
        estado.fFin = periodos.text(tables::PERIODOS::F_FIN);
        periodos.close();
    }

    Busquedas busquedas;
    // The catalogos flag tells the lookups whether the catalogue tables were opened.
    busquedas.cargar(tablas, estado.catalogos, estado.informe);
    // Read before held is cut down to its prolog below, which drops the records these sets come
    // from.
    estado.conocidos = Conocidos::Leer(held);

    // The input's content goes; its declaration and top-level comments stay, and the new
    // root follows them.
    held = held.prolog();

    exchange::Node servicio = held.createElement(QStringLiteral("SERVICIO"));
    servicio.setAttribute(QStringLiteral("modulo"), QStringLiteral("HORARIOS"));
    servicio.setAttribute(QStringLiteral("tipo"), QStringLiteral("I"));
    servicio.setAttribute(QStringLiteral("autor"), QStringLiteral("TEMPOLAN"));
    // With a clock in the options, the header's date comes from it instead of the system clock.
    servicio.setAttribute(
        QStringLiteral("fecha"),
        FechaDocumento(opciones.reloj ? opciones.reloj() : QDateTime::currentDateTime()));
    held.appendChild(servicio);

    exchange::Node bloque = held.createElement(QString::fromLatin1(exchange::kBlock));
    servicio.appendChild(bloque);

    exchange::Node anno = held.createElement(QString::fromLatin1(exchange::kGroup));
    anno.setAttribute(QString::fromLatin1(exchange::kGroupName),
                      QString::fromLatin1(exchange::groups::kSchoolYear));
    anno.appendChild(NuevoDato(held, QStringLiteral("C_ANNO"), estado.anno,
                               QStringLiteral("el primer grupo de datos del documento %1")
                                   .arg(QDir::toNativeSeparators(elegido))));
    bloque.appendChild(anno);

    estado.numProfesores = int(busquedas.profesores.size());
    // Both timetable groups are created empty now, non-regular first; their content is only
    // written later through the stream.
    const exchange::Node noRegulares = GrupoDeHorarios(
        held, bloque, QString::fromLatin1(exchange::groups::kNonRegular), estado.numProfesores);
    const exchange::Node regulares = GrupoDeHorarios(
        held, bloque, QString::fromLatin1(exchange::groups::kRegular), estado.numProfesores);

    // Each teacher group is written as soon as it is made, then freed: the memory a run
    // needs does not grow with the document it writes.
    const QString ruta = RutaResultado(elegido);
    // The two group nodes are given in the order they are filled. EscribirHorariosNoRegulares
    // writes into the first, nextHole moves on to the second, and commit ends the file.
    exchange::StreamedSave salida(ruta, {noRegulares, regulares});
    fase(1);
    EscribirHorariosNoRegulares(held, salida, busquedas, estado);
    salida.nextHole();
    fase(2);
    EscribirHorariosRegulares(held, salida, busquedas, estado);
    salida.commit();
    // Index 2 with three phases: the last phase has no later fase call to close it.
    r.host.stepFinished(int(exportPhases().size()) - 1, r.folders.workDir);
    return true;
}

} // namespace

// Skips leading XML whitespace and takes the next four characters, or fewer if the text is
// shorter. For example, " \n 1234-56" gives "1234".
QString AnnoEscolar(const QString& textoPrimerGrupo) {
    qsizetype i = 0;
    while (i < textoPrimerGrupo.size() && EsEspacioXml(textoPrimerGrupo.at(i)))
        ++i;
    return textoPrimerGrupo.mid(i, 4);
}

// For each group, the result is a set of values when the document has records of it, or nullopt
// when it has none. This tells an absent group apart from a group whose records gave no value,
// which yields an empty set.
Conocidos Conocidos::Leer(const exchange::Document& doc) {
    Conocidos c;
    const auto leer = [&](const char* grupo, const QString& item) {
        const exchange::NodeList registros = doc.recordsOf(QString::fromLatin1(grupo));
        std::optional<QSet<QString>> valores;
        if (registros.isEmpty())
            return valores;
        valores.emplace();
        for (const exchange::Node& registro : registros) {
            const exchange::NodeList items = exchange::dataItems(registro);
            for (int k = 0; k < items.size(); ++k) {
                // With no item name, the first item of each record is taken; otherwise the first
                // item with that name. Each record gives at most one value.
                if (item.isEmpty() ? k == 0 : exchange::itemNameIs(items, k, item)) {
                    valores->insert(exchange::itemValue(items, k));
                    break;
                }
            }
        }
        return valores;
    };
    using namespace exchange::groups;
    // Slots, rooms, units and courses are keyed by their first item; subjects by the subject id
    // item.
    c.tramos = leer(kSlots, {});
    c.dependencias = leer(kRooms, {});
    c.unidades = leer(kUnits, {});
    c.ofertas = leer(kCourses, {});
    c.materias = leer(kSubjects, QString::fromLatin1(exchange::items::kSubjectId));
    return c;
}

// Opens the nine tables the export needs exclusively, throwing with advice when one is missing. It
// returns whether the optional catalogue tables could be opened as well.
bool TablasExport::abrir(const QString& carpeta) {
    using tables::OpenMode;
    if (!QFileInfo(carpeta).isDir())
        throw RunError(tables::missingWorkingFolder(carpeta) + u'.');
    // A missing table is said with what to do: the import makes them, Tempolan's timetable
    // makes SOLUC.
    const auto openExclusive = [&carpeta](tables::Table& table, const QString& name) {
        if (!ExisteTabla(carpeta, name)) {
            const QString folder = QDir::toNativeSeparators(carpeta);
            // SOLUC is the only table whose advice is to calculate the timetable; every other
            // missing table points to the import first.
            if (name == tables::SOLUC::kName)
                throw RunError(QStringLiteral("No existe la tabla %1 en la carpeta %2. Calcule "
                                              "antes el horario en Tempolan y vuelva a exportar.")
                                   .arg(name, folder));
            throw RunError(QStringLiteral("No existe la tabla %1 en la carpeta %2. Importe antes "
                                          "un documento de Veltra («Transformar datos desde "
                                          "Veltra hacia Tempolan») y calcule el horario en "
                                          "Tempolan; después, vuelva a exportar.")
                               .arg(name, folder));
        }
        table.open(carpeta, name, OpenMode::Exclusive);
    };
    openExclusive(soluc, tables::SOLUC::kName);
    openExclusive(grupost, tables::GRUPOST::kName);
    openExclusive(cursost, tables::CURSOST::kName);
    openExclusive(proft, tables::PROFT::kName);
    openExclusive(aulat, tables::AULAT::kName);
    openExclusive(asignomt, tables::ASIGNOMT::kName);
    openExclusive(asignomt2, tables::ASIGNOMT2::kName);
    openExclusive(diashorast, tables::DIASHORAST::kName);
    openExclusive(asigt, tables::ASIGT::kName);

    // The catalogues are optional: a missing ORIGENES_C, or one with no rows, returns false and
    // leaves curniv and autoriza closed.
    if (!ExisteTabla(carpeta, tables::ORIGENES_C::kName))
        return false;
    origenes.open(carpeta, tables::ORIGENES_C::kName, OpenMode::Shared);
    if (origenes.rowCount() < 1)
        return false;
    curniv.open(carpeta, tables::CUR_NIV_C::kName, OpenMode::Shared);
    autoriza.open(carpeta, tables::AUTORIZA_C::kName, OpenMode::Shared);
    return true;
}

void runExport(RunHost& host, run::RunState& state, const RunFolders& folders) {
    runExportWith(host, state, folders, {});
}

void runExportWith(RunHost& host, run::RunState& state, const RunFolders& folders,
                   const OpcionesExport& opciones) {
    // The export only reads the working folder; its result is written beside the chosen document.
    run::runInFrame(host, state, folders, run::FolderUse::ReadsOnly, [&](run::Run& r) {
        exchange::Document held;
        r.report.run = QStringLiteral("export");
        r.report.document = state.filenameXML;
        r.showBusy();
        // A false return means a PERIODOS message was already shown. The run then ends as Stopped,
        // with no detail line.
        if (!Exportar(r, state.filenameXML, folders.workDir, held, opciones))
            return run::Ending::Stopped;
        r.hideBusy();
        // The detail names the result path computed the same way Exportar computed it, so it is
        // the file just committed.
        r.detail = QStringLiteral("Documento escrito: %1")
                       .arg(QDir::toNativeSeparators(RutaResultado(state.filenameXML)));
        return run::Ending::Completed;
    });
}
