/*
 * Resizes an image in two one-dimensional passes, since the filter's weight for a pixel is the
 * product of a horizontal and a vertical weight. taps_for works out the weights once per output
 * column and row; the first pass blends along the rows into a buffer of doubles, the second blends
 * that buffer down the columns, and to_rgb rounds the outcome to bytes.
 */
#include "lanczos.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace tarvilon {

namespace {

constexpr double LANCZOS_LOBES = 3.0;

double sinc(double x) {
    // The limit at 0 is 1; the division below would give 0/0, a NaN that spreads through the sum.
    if (x == 0.0) return 1.0;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

double lanczos(double x) {
    if (x <= -LANCZOS_LOBES || x >= LANCZOS_LOBES) return 0.0;
    return sinc(x) * sinc(x / LANCZOS_LOBES);
}

// The contributions of source samples to one output sample, normalised to sum 1.
struct Taps {
    int first = 0;
    std::vector<double> weights;
};

// Sample centres lie at half-integers, so output i sits at (i + 0.5) * scale in the source. From
// 55 samples to 26, scale is about 2.115 and support 6.35; output 0 has its centre at 1.06 and
// takes samples 0 to 7, the range being cut at the edge. Both sizes must be positive.
std::vector<Taps> taps_for(int in_size, int out_size) {
    const double scale = double(in_size) / out_size;
    const double stretch = std::max(scale, 1.0);
    const double support = LANCZOS_LOBES * stretch;
    std::vector<Taps> all(out_size);
    for (int i = 0; i < out_size; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, int(std::floor(centre - support)));
        const int hi = std::min(in_size, int(std::ceil(centre + support)));
        Taps& taps = all[i];
        taps.first = lo;
        double sum = 0;
        for (int j = lo; j < hi; ++j) {
            const double w = lanczos((j + 0.5 - centre) / stretch);
            taps.weights.push_back(w);
            sum += w;
        }
        // Cut ranges and discrete sampling leave sums other than 1; without this division flat
        // areas would change brightness.
        if (sum != 0) {
            for (double& w : taps.weights) w /= sum;
        }
    }
    return all;
}

struct Pixel {
    double c[4] = {0, 0, 0, 0};  // a, r, g, b, premultiplied
};

// The kernel's negative lobes can push a sum below 0 or above 255, hence the clamp. With alpha
// 200, a red of 203.4 rounds to 203 and is then lowered to 200.
QRgb to_rgb(const Pixel& p) {
    auto clamp = [](double v) { return int(std::clamp(std::lround(v), 0L, 255L)); };
    const int a = clamp(p.c[0]);
    // Premultiplied channels may not exceed alpha.
    auto channel = [&](double v) { return std::min(clamp(v), a); };
    return qRgba(channel(p.c[1]), channel(p.c[2]), channel(p.c[3]), a);
}

}  // namespace

QImage lanczos_resize(const QImage& source, QSize size) {
    if (source.isNull() || size.isEmpty()) return {};
    const QImage in = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int in_w = in.width();
    const int in_h = in.height();
    const int out_w = size.width();
    const int out_h = size.height();

    // Horizontal pass into a double buffer of in_h rows of out_w pixels.
    const auto across = taps_for(in_w, out_w);
    // Doubles carry negative and over-range values into the second pass, so rounding happens only
    // once.
    std::vector<Pixel> wide(std::size_t(in_h) * out_w);
    for (int y = 0; y < in_h; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(in.constScanLine(y));
        for (int x = 0; x < out_w; ++x) {
            Pixel& out = wide[std::size_t(y) * out_w + x];
            const Taps& taps = across[x];
            for (std::size_t k = 0; k < taps.weights.size(); ++k) {
                const QRgb px = row[taps.first + int(k)];
                const double w = taps.weights[k];
                out.c[0] += w * qAlpha(px);
                out.c[1] += w * qRed(px);
                out.c[2] += w * qGreen(px);
                out.c[3] += w * qBlue(px);
            }
        }
    }

    // Vertical pass into the result.
    const auto down = taps_for(in_h, out_h);
    QImage result(out_w, out_h, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < out_h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        const Taps& taps = down[y];
        for (int x = 0; x < out_w; ++x) {
            Pixel acc;
            for (std::size_t k = 0; k < taps.weights.size(); ++k) {
                const Pixel& p = wide[std::size_t(taps.first + int(k)) * out_w + x];
                const double w = taps.weights[k];
                for (int c = 0; c < 4; ++c) acc.c[c] += w * p.c[c];
            }
            row[x] = to_rgb(acc);
        }
    }
    return result;
}

}  // namespace tarvilon
