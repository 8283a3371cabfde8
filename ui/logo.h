#pragma once

#include <QImage>
#include <string_view>

namespace tarvilon {

// The product's logo: a 55 x 53 RGBA PNG (8 bits per channel, not interlaced), Base64 without
// line breaks.
extern const std::string_view LOGO_B64;

// Decodes Base64 text holding a PNG. A null image when either step fails.
QImage decode_png_base64(std::string_view base64);

}  // namespace tarvilon
