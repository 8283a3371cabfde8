/*
 * Paints a picture from a cached resampling, which shown() makes on first use and again when the
 * device pixel ratio changes, always starting from the untouched source.
 */
#include "logo_view.h"

#include <QPainter>
#include <cmath>

#include "lanczos.h"

namespace tarvilon {

LogoView::LogoView(QImage source, QSize size, QWidget* parent)
    : QWidget(parent), _source(std::move(source)), _size(size) {
    setFixedSize(_size);
}

QImage LogoView::shown() const {
    const qreal ratio = devicePixelRatioF();
    if (_shown.isNull() || _shown.devicePixelRatio() != ratio) {
        // A side of 26 at ratio 1.5 gives 39 device pixels; tagging the image with the ratio makes
        // it paint 26 units wide again.
        const QSize pixels(int(std::lround(_size.width() * ratio)),
                           int(std::lround(_size.height() * ratio)));
        _shown = lanczos_resize(_source, pixels);
        _shown.setDevicePixelRatio(ratio);
    }
    return _shown;
}

void LogoView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), shown());
}

}  // namespace tarvilon
