#pragma once

#include <QImage>
#include <QSize>
#include <QWidget>

namespace tarvilon {

// A picture shown at a fixed size, resampled from its source for the screen it is on: one
// device pixel per pixel at any device pixel ratio, never a scaled-up copy.
class LogoView : public QWidget {
  public:
    LogoView(QImage source, QSize size, QWidget* parent = nullptr);

    // The image as painted at the widget's current device pixel ratio.
    QImage shown() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage _source;
    QSize _size;
    mutable QImage _shown;
};

}  // namespace tarvilon
