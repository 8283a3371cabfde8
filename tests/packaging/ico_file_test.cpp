#include "ico_file.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageReader>
#include <vector>

#include "lanczos.h"
#include "logo.h"

namespace tarvilon {
namespace {

// Opaque, half-transparent and fully transparent pixels in every row and column, so that a
// mistake in row order, channel order, the alpha or the mask shows.
QImage pattern(int side) {
    QImage image(side, side, QImage::Format_ARGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const int alpha = (x + y) % 3 == 0 ? 0 : (x + 2 * y) % 3 == 1 ? 128 : 255;
            image.setPixel(x, y, qRgba((x * 37) % 256, (y * 59) % 256, (x * y) % 256, alpha));
        }
    }
    return image;
}

// Pixels premultiplied, as Qt's reader gives them: a transparent pixel's colour does not count.
std::vector<QRgb> pixels(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<QRgb> out;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        out.insert(out.end(), row, row + image.width());
    }
    return out;
}

std::vector<QImage> read_back(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    std::vector<QImage> images;
    for (int i = 0; i < reader.imageCount(); ++i) {
        if (!reader.jumpToImage(i)) break;
        images.push_back(reader.read());
    }
    return images;
}

TEST(IcoFile, EveryImageReadsBackPixelForPixel) {
    struct Case {
        const char* what;
        std::vector<QImage> images;
    };
    const QImage logo = decode_png_base64(LOGO_B64);
    ASSERT_FALSE(logo.isNull());
    std::vector<QImage> logo_sizes;
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        logo_sizes.push_back(lanczos_resize(logo, QSize(side, side)));
    }
    const std::vector<Case> cases = {
        {"a pattern at bitmap sizes, one of them not a multiple of 32", {pattern(16), pattern(33)}},
        {"a pattern at the PNG size", {pattern(256)}},
        {"the logo at the programs' sizes", logo_sizes},
    };
    ASSERT_TRUE(QImageReader::supportedImageFormats().contains("ico")) << "no Qt icon reader";
    for (const Case& c : cases) {
        const std::vector<QImage> back = read_back(ico_file(c.images));
        ASSERT_EQ(back.size(), c.images.size()) << c.what;
        for (std::size_t i = 0; i < back.size(); ++i) {
            ASSERT_EQ(back[i].size(), c.images[i].size()) << c.what << ", image " << i;
            EXPECT_EQ(pixels(back[i]), pixels(c.images[i])) << c.what << ", image " << i;
        }
    }
}

TEST(IcoFile, RefusesImagesAnIconCannotHold) {
    EXPECT_TRUE(ico_file({QImage(16, 8, QImage::Format_ARGB32)}).isEmpty());
    EXPECT_TRUE(ico_file({pattern(16), QImage(512, 512, QImage::Format_ARGB32)}).isEmpty());
    EXPECT_TRUE(ico_file({QImage()}).isEmpty());
}

}  // namespace
}  // namespace tarvilon
