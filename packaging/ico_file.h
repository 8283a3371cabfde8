#pragma once

#include <QByteArray>
#include <QImage>
#include <vector>

namespace tarvilon {

// A Windows icon file holding the given square images, each at its own size (1 to 256 px).
// Images under 256 px are stored as 32-bit bitmaps with their transparency mask, which every
// reader of icons takes; the 256 px one as PNG, which keeps the file small. An empty array for
// an image of another shape or size.
QByteArray ico_file(const std::vector<QImage>& images);

}  // namespace tarvilon
