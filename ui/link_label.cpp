#include "link_label.h"

#include <QMouseEvent>
#include <QPalette>

namespace tarvilon {

void set_text_colour(QWidget* widget, const QColor& colour) {
    QPalette pal = widget->palette();
    pal.setColor(QPalette::WindowText, colour);
    widget->setPalette(pal);
}

LinkLabel::LinkLabel(const QString& text, QColor normal, QColor hover,
                     std::function<void()> on_click, QWidget* parent)
    : QLabel(text, parent), normal_(normal), hover_(hover), on_click_(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
    set_text_colour(normal_);
}

QColor LinkLabel::text_colour() const { return palette().color(QPalette::WindowText); }

void LinkLabel::enterEvent(QEnterEvent* event) {
    set_text_colour(hover_);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    set_text_colour(normal_);
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && on_click_) {
        on_click_();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void LinkLabel::set_text_colour(const QColor& colour) { tarvilon::set_text_colour(this, colour); }

}  // namespace tarvilon
