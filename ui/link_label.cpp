/*
 * Keeps a label's text colour in its palette: the constructor and the leave event set the normal
 * colour, the enter event the hover one, and text_colour reads back whichever is current.
 */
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
    : QLabel(text, parent), _normal(normal), _hover(hover), _on_click(std::move(on_click)) {
    setCursor(Qt::PointingHandCursor);
    set_text_colour(_normal);
}

QColor LinkLabel::text_colour() const { return palette().color(QPalette::WindowText); }

void LinkLabel::enterEvent(QEnterEvent* event) {
    set_text_colour(_hover);
    QLabel::enterEvent(event);
}

void LinkLabel::leaveEvent(QEvent* event) {
    set_text_colour(_normal);
    QLabel::leaveEvent(event);
}

void LinkLabel::mousePressEvent(QMouseEvent* event) {
    // Other buttons, and a left press when _on_click is empty, fall through to QLabel; calling an
    // empty std::function would throw.
    if (event->button() == Qt::LeftButton && _on_click) {
        _on_click();
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

// The qualified name is needed: inside the class the member hides the free function of the same
// name.
void LinkLabel::set_text_colour(const QColor& colour) { tarvilon::set_text_colour(this, colour); }

}  // namespace tarvilon
