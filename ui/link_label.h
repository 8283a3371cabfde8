#pragma once

#include <QColor>
#include <QLabel>
#include <functional>

namespace tarvilon {

// A label that shows a pointing hand, takes `hover` as its text colour while the pointer is
// over it, and runs `on_click` on a press of the left button.
class LinkLabel : public QLabel {
  public:
    LinkLabel(const QString& text, QColor normal, QColor hover, std::function<void()> on_click,
              QWidget* parent = nullptr);

    QColor text_colour() const;

  protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    void set_text_colour(const QColor& colour);

    QColor _normal;
    QColor _hover;
    std::function<void()> _on_click;
};

// Sets `widget`'s text colour in every colour group.
void set_text_colour(QWidget* widget, const QColor& colour);

}  // namespace tarvilon
