#pragma once

#include <memory>

namespace tarvilon {

// Qt's file dialog stores its folder history and last folder in the user's settings each time
// it closes. The program keeps no state, so such settings go nowhere: the dialog remembers its
// last folder for the session only, and the report stays the only file the program writes.
void keep_toolkit_settings_in_memory();

// Where the user's settings cannot be sent nowhere (on Windows they are the registry, which Qt
// does not move), the dialog's are put back: held while a file dialog is made, shown and
// destroyed, this leaves Qt's file dialog settings as they were before it, also when they were
// absent.
class ToolkitSettingsKept {
  public:
    ToolkitSettingsKept();
    ~ToolkitSettingsKept();
    ToolkitSettingsKept(const ToolkitSettingsKept&) = delete;
    ToolkitSettingsKept& operator=(const ToolkitSettingsKept&) = delete;

  private:
    struct Saved;
    std::unique_ptr<Saved> _saved;
};

}  // namespace tarvilon
