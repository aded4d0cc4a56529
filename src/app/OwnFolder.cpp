/*
 * Returns the program folder's VeltraTempolan subfolder when that is a directory, otherwise the
 * program folder itself.
 */
#include "app/OwnFolder.h"

#include <QDir>
#include <QFileInfo>

namespace ownfolder {

QString filesFolder(const QString& programDir) {
    const QString own = QDir(programDir).filePath(QStringLiteral("VeltraTempolan"));
    return QFileInfo(own).isDir() ? own : programDir;
}

} // namespace ownfolder
