// Writes the logo as PNG icons of the given square sizes, one file per size, as one Windows
// icon file holding all of them, or as the picture beside the installer's first and last pages:
//   render_icons OUTPUT_DIR SIZE...             ->   OUTPUT_DIR/SIZExSIZE/tarvilon.png
//   render_icons --ico FILE SIZE...             ->   FILE
//   render_icons --bmp FILE WIDTH HEIGHT        ->   FILE (24-bit BMP)
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ico_file.h"
#include "lanczos.h"
#include "logo.h"

namespace {

int write_ico(const QImage& logo, const char* path, int count, char* sizes[]) {
    std::vector<QImage> images;
    for (int i = 0; i < count; ++i) {
        const int size = std::atoi(sizes[i]);
        if (size <= 0) return 1;
        images.push_back(tarvilon::lanczos_resize(logo, QSize(size, size)));
    }
    const QByteArray bytes = tarvilon::ico_file(images);
    QFile file(QString::fromLocal8Bit(path));
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly)) return 1;
    return file.write(bytes) == bytes.size() && file.flush() ? 0 : 1;
}

// The logo on the white of the pages it stands beside, across most of the width, in the upper
// third, beside the page's title.
int write_bmp(const QImage& logo, const char* path, const char* width_text,
              const char* height_text) {
    const int width = std::atoi(width_text);
    const int height = std::atoi(height_text);
    if (width <= 0 || height <= 0) return 1;
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(Qt::white);
    const QSize size(width * 3 / 5, width * 3 / 5 * logo.height() / logo.width());
    const QImage scaled = tarvilon::lanczos_resize(logo, size);
    QPainter painter(&picture);
    painter.drawImage((width - size.width()) / 2, height / 3 - size.height() / 2, scaled);
    painter.end();
    // Qt writes a 32-bit image as a 24-bit BMP, the form the installer's pages load.
    return picture.save(QString::fromLocal8Bit(path), "BMP") ? 0 : 1;
}

}  // namespace

int main(int argc, char* argv[]) {
    const bool ico = argc > 1 && std::strcmp(argv[1], "--ico") == 0;
    const bool bmp = argc > 1 && std::strcmp(argv[1], "--bmp") == 0;
    if (bmp ? argc != 5 : argc < (ico ? 4 : 3)) {
        std::fprintf(stderr,
                     "usage: render_icons OUTPUT_DIR SIZE...\n"
                     "       render_icons --ico FILE SIZE...\n"
                     "       render_icons --bmp FILE WIDTH HEIGHT\n");
        return 2;
    }
    const QImage logo = tarvilon::decode_png_base64(tarvilon::LOGO_B64);
    if (logo.isNull()) {
        std::fprintf(stderr, "render_icons: the embedded logo does not decode\n");
        return 1;
    }
    if (ico) return write_ico(logo, argv[2], argc - 3, argv + 3);
    if (bmp) return write_bmp(logo, argv[2], argv[3], argv[4]);
    const QDir out(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        const int size = std::atoi(argv[i]);
        const QString dir = QStringLiteral("%1x%1").arg(size);
        if (size <= 0 || !out.mkpath(dir)) return 1;
        const QImage icon = tarvilon::lanczos_resize(logo, QSize(size, size));
        if (!icon.save(out.filePath(dir + QStringLiteral("/tarvilon.png")), "PNG")) return 1;
    }
    return 0;
}
