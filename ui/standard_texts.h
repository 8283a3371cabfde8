#pragma once

namespace tarvilon {

// Qt's own texts (the save dialog, its questions, button boxes, the log's menu) in Russian,
// whatever the desktop's language, as the program's own texts are. Once per application; when
// the translations are not installed the texts stay Qt's English ones.
void use_russian_standard_texts();

}  // namespace tarvilon
