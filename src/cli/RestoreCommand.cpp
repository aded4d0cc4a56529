/*
 * Handles the restore command. It takes no document, an optional --workdir folder and a --force
 * flag. It checks that the folder exists, then asks run::undoLastImport to put back what the last
 * import changed. Its message goes to standard output when the restore happened and to standard
 * error otherwise, and the command returns Done or RunFailed to match.
 */
#include "cli/Cli.h"
#include "run/Safekeeping.h"
#include "tables/Folders.h"
#include "text/RunError.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

int runRestore(const QStringList& args, Streams io) {
    const Options opts(args, {QStringLiteral("workdir")}, {QStringLiteral("force")});
    // Any positional argument is a usage error; when parsing itself failed, the parser's own error
    // is shown instead.
    if (!opts.ok() || !opts.positional().isEmpty())
        return usageError(io,
                          opts.ok() ? QStringLiteral("restore no lleva documento.") : opts.error());
    const QString workDir = opts.value(QStringLiteral("workdir"), tables::workingFolder());
    if (workDir.isEmpty())
        return usageError(io, QStringLiteral("--workdir necesita una carpeta."));
    if (!QFileInfo(workDir).isDir()) {
        io.err << tables::missingWorkingFolder(workDir) << '\n';
        return RunFailed;
    }
    try {
        const run::RestoreResult r =
            run::undoLastImport(workDir, opts.has(QStringLiteral("force")));
        (r.restored ? io.out : io.err) << r.message << '\n';
        if (!r.warning.isEmpty())
            io.err << r.warning << '\n';
        return r.restored ? Done : RunFailed;
    } catch (const RunError& e) {
        io.err << e.message() << '\n';
        return RunFailed;
    }
}

} // namespace cli
