#include "app/OwnFolder.h"

namespace ownfolder {

// Only the Windows installer makes the subfolder; here the plugins are Qt's own.
void addPluginPath() {}

} // namespace ownfolder
