// Writes the logo as PNG icons of the given square sizes, one file per size:
//   render_icons OUTPUT_DIR SIZE...   ->   OUTPUT_DIR/SIZExSIZE/tarvilon.png
#include <QDir>
#include <QImage>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "lanczos.h"
#include "logo.h"

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: render_icons OUTPUT_DIR SIZE...\n");
        return 2;
    }
    const QImage logo = tarvilon::decode_png_base64(tarvilon::LOGO_B64);
    if (logo.isNull()) {
        std::fprintf(stderr, "render_icons: the embedded logo does not decode\n");
        return 1;
    }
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
