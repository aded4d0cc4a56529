#pragma once

#include <QString>

// Installed beside Tempolan, the tool keeps everything but its two programs, its catalogue
// and its uninstaller in a subfolder named after itself (VeltraTempolan), so that nothing
// of ours can take the name of a file of Tempolan's. A build folder has no such subfolder.
namespace ownfolder {

// Tells Qt, before the application object exists, to look for its plugins in that
// subfolder too (the platform plugin is loaded while the application object is made).
void addPluginPath();

// The folder that holds the help and Qt's Spanish texts for a program in `programDir`:
// the subfolder when it is there, else `programDir` itself.
QString filesFolder(const QString& programDir);

} // namespace ownfolder
