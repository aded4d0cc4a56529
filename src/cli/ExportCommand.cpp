/*
 * Runs the export command. It checks the single document argument and the working folder, then
 * runs the export with a command-line host, and prints where the result document went when the run
 * ends Done.
 */
#include "cli/CliHost.h"
#include "export/ExportRun.h"
#include "tables/Folders.h"

#include <QDir>
#include <QFileInfo>

namespace cli {

int runExport(const QStringList& args, Streams io) {
    const Options opts(args, {QStringLiteral("workdir"), QStringLiteral("report")}, {});
    if (!opts.ok() || opts.positional().size() != 1) {
        return usageError(
            io, (opts.ok() ? QStringLiteral("Indique un único documento.") : opts.error()));
    }
    if (const QString why = opts.emptyPath({QStringLiteral("workdir")}); !why.isEmpty())
        return usageError(io, why);
    const QString doc = QFileInfo(opts.positional().first()).absoluteFilePath();
    if (!QFileInfo(doc).isFile()) {
        io.err << "No existe archivo: " << QDir::toNativeSeparators(doc) << '\n';
        return RunFailed;
    }
    RunFolders folders;
    folders.workDir = opts.value(QStringLiteral("workdir"), tables::workingFolder());
    // A working folder that does not exist stops the command with RunFailed before any host is
    // built.
    if (!QFileInfo(folders.workDir).isDir()) {
        io.err << tables::missingWorkingFolder(folders.workDir) << '\n';
        return RunFailed;
    }

    CliHost host(io, doc);
    host.reportPath = opts.value(QStringLiteral("report"));
    run::RunState state;
    host.runState = &state;
    ::runExport(host, state, folders);
    // The exit code comes from the host and the run state together; the result path is printed
    // only for Done.
    const int code = host.exitCode(state);
    if (code == Done)
        io.out << QDir::toNativeSeparators(RutaResultado(doc)) << '\n';
    return code;
}

} // namespace cli
