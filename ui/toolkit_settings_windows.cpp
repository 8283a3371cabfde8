#include "toolkit_settings.h"

namespace tarvilon {

// The native format here is the registry, which QSettings::setPath does not move elsewhere;
// the file dialog's history stays where Qt keeps it (HKCU\Software\QtProject).
void keep_toolkit_settings_in_memory() {}

}  // namespace tarvilon
