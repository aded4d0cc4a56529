/*
 * Runs the import command: it reads the shared import options, requires an existing working
 * folder, and runs the import with a host that answers its dialogs from those options.
 */
#include "cli/AnsweringHost.h"
#include "import/ImportRun.h"
#include "tables/Folders.h"

#include <QFileInfo>

namespace cli {

int runImport(const QStringList& args, Streams io) {
    ImportOptions o;
    if (const auto failed = readImportOptions(args, io, o))
        return *failed;
    if (!QFileInfo(o.workDir).isDir()) {
        io.err << tables::missingWorkingFolder(o.workDir) << '\n';
        return RunFailed;
    }
    AnsweringHost host(io, o.document, o, true);
    run::RunState state;
    host.runState = &state;
    ::runImport(host, host, state, RunFolders{o.workDir, o.catalogPath}, host.frameCheck());
    return host.exitCode(state);
}

} // namespace cli
