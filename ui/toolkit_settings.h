#pragma once

namespace tarvilon {

// Qt's file dialog stores its folder history and last folder in the user's settings each time
// it closes. The program keeps no state, so such settings go nowhere: the dialog remembers its
// last folder for the session only, and the report stays the only file the program writes.
void keep_toolkit_settings_in_memory();

}  // namespace tarvilon
