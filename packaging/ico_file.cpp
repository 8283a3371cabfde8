#include "ico_file.h"

#include <QBuffer>
#include <cstdint>

namespace tarvilon {
namespace {

constexpr int PNG_SIDE = 256;

void put16(QByteArray& out, int value) {
    out.append(static_cast<char>(value & 0xff));
    out.append(static_cast<char>((value >> 8) & 0xff));
}

void put32(QByteArray& out, std::int64_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.append(static_cast<char>((value >> shift) & 0xff));
}

QByteArray png_bytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return {};
    return bytes;
}

// A BITMAPINFOHEADER of twice the height (colour rows, then mask rows), the colour rows bottom
// up in BGRA, then the AND mask: one bit per pixel, set where the pixel is fully transparent,
// each row padded to 4 bytes.
QByteArray bitmap_bytes(const QImage& source) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    const int side = image.width();
    const int mask_row = (side + 31) / 32 * 4;
    QByteArray out;
    put32(out, 40);
    put32(out, side);
    put32(out, 2 * side);
    put16(out, 1);
    put16(out, 32);
    put32(out, 0);  // no compression
    put32(out, std::int64_t{side} * side * 4 + std::int64_t{mask_row} * side);
    for (int i = 0; i < 4; ++i) put32(out, 0);
    for (int y = side - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < side; ++x) {
            out.append(static_cast<char>(qBlue(row[x])));
            out.append(static_cast<char>(qGreen(row[x])));
            out.append(static_cast<char>(qRed(row[x])));
            out.append(static_cast<char>(qAlpha(row[x])));
        }
    }
    for (int y = side - 1; y >= 0; --y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QByteArray bits(mask_row, '\0');
        for (int x = 0; x < side; ++x) {
            if (qAlpha(row[x]) == 0)
                bits[x / 8] = static_cast<char>(bits[x / 8] | (0x80 >> (x % 8)));
        }
        out.append(bits);
    }
    return out;
}

}  // namespace

QByteArray ico_file(const std::vector<QImage>& images) {
    std::vector<QByteArray> entries;
    for (const QImage& image : images) {
        const int side = image.width();
        if (image.isNull() || image.height() != side || side > PNG_SIDE) return {};
        entries.push_back(side == PNG_SIDE ? png_bytes(image) : bitmap_bytes(image));
        if (entries.back().isEmpty()) return {};
    }
    QByteArray out;
    put16(out, 0);
    put16(out, 1);  // an icon, not a cursor
    put16(out, static_cast<int>(entries.size()));
    std::int64_t offset = 6 + 16 * static_cast<std::int64_t>(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const int side = images[i].width();
        out.append(static_cast<char>(side == PNG_SIDE ? 0 : side));  // 0 stands for 256
        out.append(static_cast<char>(side == PNG_SIDE ? 0 : side));
        out.append('\0');  // no palette
        out.append('\0');
        put16(out, 1);
        put16(out, 32);
        put32(out, entries[i].size());
        put32(out, offset);
        offset += entries[i].size();
    }
    for (const QByteArray& entry : entries) out.append(entry);
    return out;
}

}  // namespace tarvilon
