#include <QSettings>

#include "toolkit_settings.h"

namespace tarvilon {

// User settings live in files here (the native format is the INI one). Under a path naming a
// device no folder or file can be made, so every write fails quietly and every read finds
// nothing.
void keep_toolkit_settings_in_memory() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
}

// Nothing reaches the settings here, so there is nothing to put back.
struct ToolkitSettingsKept::Saved {};

ToolkitSettingsKept::ToolkitSettingsKept() = default;
ToolkitSettingsKept::~ToolkitSettingsKept() = default;

}  // namespace tarvilon
