#include "import/ImportRun.h"

#include "exchange/ExchangeNames.h"
#include "import/ImportChanges.h"
#include "import/ImportChecks.h"
#include "import/ImportSteps.h"
#include "run/RunFrame.h"
#include "run/Safekeeping.h"
#include "tables/Folders.h"
#include "tables/WorkingTables.h"
#include "text/Allocator.h"
#include "text/RunError.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <optional>

namespace {

template <void (*Step)(ImportContext&)> bool plain(ImportContext& ctx) {
    Step(ctx);
    return false;
}

// Without the working folder there is nothing to copy and nowhere to put the new tables:
// say what is missing.
void requireWorkingFolder(const QString& workDir) {
    if (QFileInfo(workDir).isDir())
        return;
    const QString why =
        QStringLiteral("%1.\nNo se ha importado nada.").arg(tables::missingWorkingFolder(workDir));
    throw RunError(why);
}

const QString kNothingImported =
    QStringLiteral("\nNo se ha importado nada: las tablas de trabajo siguen como estaban.");

const QString kForcedExitMessage =
    QStringLiteral("Importación interrumpida: no se ha importado nada.\n"
                   "Las tablas de trabajo siguen como estaban antes de la importación; los "
                   "niveles y cursos que ha escrito se han guardado para la próxima vez.");

const QString kDeclinedMessage =
    QStringLiteral("Importación cancelada: no se ha sustituido ninguna tabla.\n"
                   "Las tablas de trabajo siguen como estaban antes de la importación; los "
                   "niveles y cursos que ha escrito se han guardado para la próxima vez.");

} // namespace

const std::vector<ImportStepInfo>& importSteps() {
    namespace t = tables;
    namespace g = exchange::groups;
    const auto group = [](const char* name) { return QString::fromLatin1(name); };
    static const std::vector<ImportStepInfo> steps{
        {"CrearPeriodos",
         "periodos",
         plain<CrearPeriodos>,
         {t::PERIODOS::kName},
         {group(g::kFrames)}},
        {"CrearCursos",
         "cursos",
         CrearCursos,
         {t::CURSOST::kName, t::CURSOST2::kName},
         {group(g::kCourses)}},
        {"CrearAsignaturas",
         "materias",
         plain<CrearAsignaturas>,
         {t::ASIGNOMT::kName, t::ASIGNOMT2::kName},
         {group(g::kSubjects)}},
        {"CrearActividades",
         "actividades",
         plain<CrearActividades>,
         {t::ASIGNOMT::kName},
         {group(g::kActivities)}},
        {"CrearProfesores",
         "profesores",
         plain<CrearProfesores>,
         {t::PROFT::kName},
         {group(g::kStaff)}},
        {"CrearAulas", "aulas", plain<CrearAulas>, {t::AULAT::kName}, {group(g::kRooms)}},
        {"CrearGrupos", "grupos", plain<CrearGrupos>, {t::GRUPOST::kName}, {group(g::kUnits)}},
        {"CrearAsignaciones",
         "asignaciones",
         plain<CrearAsignaciones>,
         {t::ASIGT::kName},
         {group(g::kSubjects)}},
        {"CrearDiasHoras",
         "días y horas",
         CrearDiasHoras,
         {t::DIASHORAST::kName},
         {group(g::kFrames), group(g::kSlots)}},
        {"CrearCatalogos",
         "catálogos",
         plain<CrearCatalogos>,
         {t::ORIGENES_C::kName, t::NIVELES_C::kName, t::CUR_NIV_C::kName, t::AUTORIZA_C::kName},
         {group(g::kOrigins), group(g::kLevels), group(g::kCourseLevels),
          group(g::kAuthorisations)}},
    };
    return steps;
}

namespace {

// A finished run's name for the set it replaced: the document's file name.
QString documentName(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

QStringList importTables() {
    QStringList names;
    for (const ImportStepInfo& s : importSteps())
        for (const QString& t : s.writes)
            if (!names.contains(t))
                names << t;
    return names;
}

void runImport(RunHost& host, ImportQuestions& questions, run::RunState& state,
               const RunFolders& folders, const DocumentCheck& beforeSteps) {
    run::runInFrame(host, state, folders, run::FolderUse::Writes, [&](run::Run& r) {
        r.report.run = QStringLiteral("import");
        r.report.document = state.filenameXML;
        // What is kept of the document takes about twice its size, the tables a few
        // megabytes.
        const text::BulkMemory memory(QFileInfo(state.filenameXML).size() * 2 + (8 << 20));
        const exchange::Document doc = exchange::Document::load(state.filenameXML);
        // An unreadable document would leave every step with nothing to read: refuse it
        // while nothing is touched.
        if (!doc.ok()) {
            QString why = doc.errorString();
            if (why.isEmpty())
                why = QStringLiteral("El archivo XML '%1' no es un documento XML bien formado")
                          .arg(QDir::toNativeSeparators(state.filenameXML));
            throw RunError(why + kNothingImported);
        }
        requireWorkingFolder(folders.workDir);
        const QStringList problems = problemsBeforeImport(doc, state.filenameXML, folders);
        if (!problems.isEmpty())
            throw RunError(problems.join(u'\n') + kNothingImported);
        if (beforeSteps)
            beforeSteps(doc);

        r.showBusy();
        // The steps build the new tables on a copy; the working folder's are replaced
        // only at the end, all at once.
        run::StagedTables staged(folders.workDir, importTables());
        ImportContext ctx{doc, host, questions, staged.folder(), folders.catalogPath};
        ctx.report = &r.report;
        const auto& steps = importSteps();
        const int count = int(steps.size());
        // What the user typed in the course dialog outlives a run that does not finish:
        // saved into the working folder's CURSOST2, on top of the codes saved there.
        // Once the swap begins the scratch tables move: what was typed is read before.
        bool coursesAnswered = false;
        std::optional<QList<CursosLogic::Row>> typedBeforeSwap;
        const auto keepTypedCodes = [&] {
            if (coursesAnswered)
                CursosLogic::saveTypedRows(
                    folders.workDir,
                    typedBeforeSwap ? *typedBeforeSwap : CursosLogic::typedRows(staged.folder()));
        };
        const auto leave = [&](const QString& message) {
            keepTypedCodes();
            r.hideBusy();
            host.importLeft(message);
            return run::Ending::StoppedClosing;
        };
        try {
            for (int i = 0; i < count; ++i) {
                const ImportStepInfo& step = steps[size_t(i)];
                host.stepStarted(i, count, step.label);
                const bool forcedExit = step.run(ctx);
                coursesAnswered = coursesAnswered || step.name == QLatin1String("CrearCursos");
                if (forcedExit)
                    return leave(kForcedExitMessage);
                host.stepFinished(i, staged.folder());
            }
            ImportChanges changes =
                compareWorkingTables(folders.workDir, staged.folder(), staged.changedTables());
            changes.offerings = courseOfferings(staged.folder());
            changes.report = &r.report;
            r.hideBusy();
            if (!questions.acceptChanges(changes))
                return leave(kDeclinedMessage);
            r.showBusy();
            if (coursesAnswered)
                typedBeforeSwap = CursosLogic::typedRows(staged.folder());
            // A completed import stays completed: what failed after is said beside.
            const QString warning =
                staged.replace({run::SetOrigin::By::Import, documentName(state.filenameXML),
                                QDateTime::currentDateTime()});
            if (!warning.isEmpty())
                host.showMessage(warning);
        } catch (...) {
            try {
                keepTypedCodes();
            } catch (...) {
                // What stopped the run is what the user must hear of.
            }
            throw;
        }
        r.hideBusy();
        return run::Ending::Completed;
    });
}
