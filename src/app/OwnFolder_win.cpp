#include "app/OwnFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <iterator>

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace ownfolder {

// No application object yet, so no applicationDirPath(): the program file's own path.
void addPluginPath() {
    wchar_t path[32768];
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path))
        return;
    const QString program = QString::fromWCharArray(path, static_cast<qsizetype>(length));
    const QString own = filesFolder(QFileInfo(program).absolutePath());
    if (own != QFileInfo(program).absolutePath())
        QCoreApplication::addLibraryPath(own);
}

} // namespace ownfolder
