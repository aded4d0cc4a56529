/*
 * Answers the import's questions from command-line options instead of dialogs. When an answer is
 * missing, needsAnswer is set, a short note goes into missing, and the run is stopped, either by
 * throwing RunError or through the course dialog's forced exit. The tell_ flag chooses between
 * printing the gap on standard error and only noting it. frameCheck must run on the loaded
 * document before the steps, so a missing frame choice stops the run early.
 */
#include "cli/AnsweringHost.h"

#include "exchange/ExchangeDocument.h"
#include "import/ImportChanges.h"
#include "text/RunError.h"

namespace cli {

namespace {

const QString kFramesMissing = QStringLiteral("los marcos horarios (--frames)");

} // namespace

// Only a reference to options is kept, so the options must outlive the host.
AnsweringHost::AnsweringHost(Streams io, QString document, const ImportOptions& options, bool tell)
    : StepLinesHost(io, std::move(document)), io_(io), options_(options), tell_(tell) {
    recoverAnswer = options.recover;
    reportPath = options.reportPath;
}

DocumentCheck AnsweringHost::frameCheck() {
    // The check captures this, so the host must outlive the returned function.
    return [this](const exchange::Document& loaded) {
        const FrameChoice choice = chooseFrames(loaded, options_.frames);
        // Nothing to do when the document asked no question or the --frames value answered it.
        if (!choice.asked || choice.answered)
            return;
        needsAnswer = true;
        missing << kFramesMissing;
        if (tell_)
            io_.err << choice.problem << "\nMarcos horarios del documento:\n"
                    << frameList(choice.frames) << "No se ha importado nada.\n"
                    << Qt::flush;
        else
            showMessage(choice.problem);
        // Thrown after missing is filled, so the caller can list the gap even though the run
        // stops.
        throw RunError(choice.problem);
    };
}

void AnsweringHost::askCourseCodes(CursosLogic& dialog) {
    // The order matters: saved codes are recovered first, then the codes file is applied over
    // them.
    dialog.recover(options_.recover);
    dialog.applyCodes(options_.codes);
    if (options_.propose)
        io_.err << CursosLogic::proposalText(dialog.proposeCodes()) << '\n' << Qt::flush;
    // Told, not changed: lower-case codes are a school's own levels.
    for (const QString& warning : dialog.caseWarnings())
        io_.err << "Atención, las mayúsculas cuentan: " << warning << ".\n" << Qt::flush;
    lacking = dialog.keysLackingCodes();
    // With every course offer coded, the dialog ends as if Ok had been pressed.
    if (lacking.isEmpty()) {
        dialog.completeOk();
        return;
    }
    needsAnswer = true;
    missing << QStringLiteral("nivel y curso de %1 ofertas de curso (--codes)").arg(lacking.size());
    if (tell_)
        io_.err << "Ofertas de curso sin NIVEL o CURSO (dé sus códigos con --codes): "
                << lacking.join(QStringLiteral(", "))
                << "\nLa importación se ha detenido en CURSOST, como al forzar la salida.\n"
                << Qt::flush;
    // Stops the import at CURSOST without throwing, as the window's way out does. The gap is
    // already recorded.
    dialog.forceExit();
}

void AnsweringHost::askFrames(PlantillasLogic& dialog) {
    if (dialog.chooseByCodes(options_.frames).status == PlantillasLogic::Choice::Ok)
        return;
    // Settled before the run (frameCheck); reached only if the document changed meanwhile.
    needsAnswer = true;
    missing << kFramesMissing;
    if (tell_)
        io_.err << "Elija uno o dos marcos horarios con --frames:\n"
                << frameList(dialog.frames()) << Qt::flush;
    throw RunError(QStringLiteral("DIASHORAST: no se eligieron los Marcos Horarios"));
}

bool AnsweringHost::acceptChanges(const ImportChanges& changes) {
    io_.out << "Cambios en las tablas de trabajo:\n";
    const QStringList lines = describeChanges(changes);
    for (const QString& line : lines)
        io_.out << "  " << line << '\n';
    if (lines.isEmpty())
        io_.out << "  ninguno: las tablas de trabajo quedan como están\n";
    io_.out << Qt::flush;
    // Always true: the changes are printed and never refused.
    return true;
}

} // namespace cli
