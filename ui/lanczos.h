#pragma once

#include <QImage>
#include <QSize>

namespace tarvilon {

// Resamples `source` to exactly `size` with a separable Lanczos-3 filter, widened by the scale
// factor when shrinking so that every source pixel contributes. Works on premultiplied alpha,
// so transparent pixels do not darken the edges. The result is ARGB32 premultiplied; a null
// image for a null source or an empty size.
QImage lanczos_resize(const QImage& source, QSize size);

}  // namespace tarvilon
