/*
 * Paints and drives two kinds of push button over one shared base that draws itself from its own
 * colours. Setters store colours in the widget palette or, for the held and focus colours, in
 * fields; paintEvent then asks shown_background and shown_caption which of them fits the current
 * state. The filled kind is that base itself, while the outlined kind is a frame around one and
 * follows it through an event filter. Hover and config write the same palette entries, so
 * whichever ran last decides the colours shown.
 */
#include "styled_buttons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QTimer>
#include <QWindow>
#include <utility>

#include "theme.h"

namespace tarvilon {

using namespace theme;

namespace {

// Edits a copy of the widget's palette and sets it back, since palette() gives read-only access.
// Only the listed groups change, which lets a caption keep one colour while enabled and another
// while disabled.
void set_color(QWidget* widget, QPalette::ColorRole role, const QColor& color,
               std::initializer_list<QPalette::ColorGroup> groups) {
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : groups) palette.setColor(group, role, color);
    widget->setPalette(palette);
}

}  // namespace

// ---- FlatButton ----

FlatButton::FlatButton(QWidget* parent, const QString& text, QMargins padding)
    : QPushButton(text, parent), _padding(padding) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // A click must not pull the keyboard focus out of the address field.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void FlatButton::set_background(const QColor& color) {
    set_colour_in_all_groups(this, QPalette::Button, color);
}

void FlatButton::set_text_color(const QColor& color) {
    // The Disabled group is left out, so a hover colour set on a disabled button does not show in
    // its caption.
    set_color(this, QPalette::ButtonText, color, {QPalette::Active, QPalette::Inactive});
}

void FlatButton::set_disabled_text_color(const QColor& color) {
    set_color(this, QPalette::ButtonText, color, {QPalette::Disabled});
}

void FlatButton::set_pressed_colors(const QColor& background, const QColor& text) {
    // The palette has no group for a held button, so these live in fields, and update() asks for
    // the repaint that setPalette brings by itself.
    _pressed_background = background;
    _pressed_text = text;
    update();
}

void FlatButton::set_focus_ring(const QColor& color, int inset) {
    _focus_ring = color;
    _focus_inset = inset;
    update();
}

QColor FlatButton::shown_background() const {
    if (isDown()) return _pressed_background;
    return palette().color(QPalette::Active, QPalette::Button);
}

QColor FlatButton::shown_caption() const {
    if (!isEnabled()) return palette().color(QPalette::Disabled, QPalette::ButtonText);
    if (isDown()) return _pressed_text;
    return palette().color(QPalette::Active, QPalette::ButtonText);
}

QSize FlatButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    // The text's size plus the padding on each side: with PRIMARY_PADDING a caption 80 wide and 16
    // high gives 112 by 30. paintEvent takes the same padding off again, which leaves the text
    // just its own room.
    return QSize(metrics.horizontalAdvance(text()), metrics.height()).grownBy(_padding);
}

QSize FlatButton::minimumSizeHint() const { return sizeHint(); }

bool FlatButton::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            if (!isEnabled()) keep_hand_cursor();
            break;
        case QEvent::EnabledChange:
            // A button disabled under a resting pointer, as by its own click, gets no new Enter
            // event, so the change itself has to restore the hand.
            if (!isEnabled() && underMouse()) keep_hand_cursor();
            break;
        default:
            break;
    }
    return QPushButton::event(event);
}

// Outside a dialog a push button leaves Return to its window; users of other programs expect
// it to press the focused button. A held key clicks once: its repeats would reach whatever
// takes the focus next (the stop button, after the start button disables itself).
void FlatButton::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!event->isAutoRepeat()) click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}

// Over a disabled widget Qt shows the cursor of its nearest enabled ancestor, and it decides
// that after the Enter event; the hand has to be put back once it is done.
void FlatButton::keep_hand_cursor() {
    // A zero timer fires once control is back in the event loop. By then the button may be enabled
    // again or the pointer gone, hence the second check; with `this` as context the call is
    // dropped if the button is destroyed first.
    QTimer::singleShot(0, this, [this] {
        if (isEnabled() || !underMouse()) return;
        if (QWindow* handle = window()->windowHandle()) handle->setCursor(Qt::PointingHandCursor);
    });
}

void FlatButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), shown_background());
    painter.setPen(shown_caption());
    painter.setFont(font());
    painter.drawText(rect().marginsRemoved(_padding), Qt::AlignCenter, text());
    if (hasFocus() && _focus_ring.isValid()) {
        // Four filled bands rather than a stroked outline: crisp at every pixel ratio.
        const QRect outer =
            rect().adjusted(_focus_inset, _focus_inset, -_focus_inset, -_focus_inset);
        const int w = FOCUS_RING_WIDTH;
        painter.fillRect(QRect(outer.left(), outer.top(), outer.width(), w), _focus_ring);
        // QRect's bottom() and right() are the last pixel inside, hence the + 1. In a button 30
        // high with inset 2, outer covers rows 2 to 27, so a band 2 wide starts at 27 - 2 + 1 = 26
        // and fills rows 26 and 27.
        painter.fillRect(QRect(outer.left(), outer.bottom() - w + 1, outer.width(), w),
                         _focus_ring);
        painter.fillRect(QRect(outer.left(), outer.top(), w, outer.height()), _focus_ring);
        painter.fillRect(QRect(outer.right() - w + 1, outer.top(), w, outer.height()), _focus_ring);
    }
}

// ---- PrimaryButton ----

PrimaryButton::PrimaryButton(QWidget* parent, const QString& text, std::function<void()> on_click)
    : FlatButton(parent, text, PRIMARY_PADDING) {
    setFont(FONT_BOLD());
    set_background(C_BLUE);
    set_text_color(C_WHITE);
    set_disabled_text_color(C_WHITE);
    set_pressed_colors(C_BLUE_D, C_WHITE);
    set_focus_ring(C_WHITE, PRIMARY_FOCUS_INSET);
    connect(this, &QPushButton::clicked, this, [on_click = std::move(on_click)] {
        // Calling an empty std::function throws, so a button made without a handler has to skip
        // the call.
        if (on_click) on_click();
    });
}

void PrimaryButton::config(ButtonState state) { config(ButtonSettings{.state = state}); }

void PrimaryButton::config(const ButtonSettings& settings) {
    // An empty state equals neither value, so a background is used only when no state comes with
    // it; given both, the state's colours win.
    if (settings.state == ButtonState::disabled) {
        setEnabled(false);
        set_background(C_PRIMARY_DISABLED);
        set_text_color(C_WHITE);
        set_disabled_text_color(C_WHITE);
    } else if (settings.state == ButtonState::enabled) {
        setEnabled(true);
        set_background(C_BLUE);
        set_text_color(C_WHITE);
    } else if (settings.background) {
        set_background(*settings.background);
    }
}

bool PrimaryButton::event(QEvent* event) {
    if (event->type() == QEvent::Enter) {
        if (isEnabled()) set_background(C_BLUE_D);
    } else if (event->type() == QEvent::Leave) {
        // The colour is picked by the current state, because the button may have been disabled
        // since the pointer came in, for example by its own click.
        set_background(isEnabled() ? C_BLUE : C_PRIMARY_DISABLED);
    }
    return FlatButton::event(event);
}

// ---- GhostButton ----

GhostButton::GhostButton(QWidget* parent, const QString& text, std::function<void()> on_click,
                         const QColor& hover_color)
    : QFrame(parent), _hover(hover_color.isValid() ? hover_color : C_BLUE) {
    setFrameShape(QFrame::NoFrame);
    // The rim is the frame's Window colour, which Qt fills in only with this flag on.
    setAutoFillBackground(true);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    set_rim(C_BORDER);

    _button = new FlatButton(this, text, GHOST_PADDING);
    _button->setFont(FONT());
    _button->set_background(C_WHITE);
    _button->set_text_color(C_TEXT2);
    _button->set_disabled_text_color(C_TEXT2);
    _button->set_pressed_colors(C_BG, _hover);
    _button->set_focus_ring(C_BLUE, 0);
    // The inner button covers all but the rim, so the frame watches Enter and Leave there to
    // recolour itself along with the button.
    _button->installEventFilter(this);
    connect(_button, &QPushButton::clicked, this, [on_click = std::move(on_click)] {
        if (on_click) on_click();
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(GHOST_RIM, GHOST_RIM, GHOST_RIM, GHOST_RIM);
    layout->setSpacing(0);
    // Holds the frame at the layout's size hint, the inner button plus GHOST_RIM on each side, so
    // that the rim cannot grow wider.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(_button);
}

QAbstractButton* GhostButton::button() { return _button; }

void GhostButton::config(ButtonState state) { config(ButtonSettings{.state = state}); }

void GhostButton::config(const ButtonSettings& settings) {
    // State goes first: set_state colours the rim too and would overwrite a background applied
    // before it.
    if (settings.state) set_state(*settings.state);
    // Whatever is left applies to the frame, so a background recolours the rim.
    if (settings.background) set_rim(*settings.background);
}

void GhostButton::set_state(ButtonState state) {
    if (state == ButtonState::disabled) {
        set_rim(C_BORDER2);
        _button->setEnabled(false);
        _button->set_background(C_BORDER2);
        _button->set_text_color(C_TEXT_DISABLED);
        _button->set_disabled_text_color(C_TEXT_DISABLED);
    } else {
        set_rim(C_BORDER);
        _button->setEnabled(true);
        _button->set_background(C_WHITE);
        _button->set_text_color(C_TEXT2);
        _button->set_disabled_text_color(C_TEXT2);
    }
}

QColor GhostButton::rim() const { return rim_colour(this); }

void GhostButton::set_rim(const QColor& color) { set_rim_colour(this, color); }

// Hover is followed whether or not the button is enabled: a disabled button keeps its grey
// caption (its disabled text colour) but takes the hover rim and background.
bool GhostButton::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _button) {
        if (event->type() == QEvent::Enter) {
            _button->set_text_color(_hover);
            _button->set_background(C_BG);
            set_rim(_hover);
        } else if (event->type() == QEvent::Leave) {
            _button->set_text_color(C_TEXT2);
            _button->set_background(C_WHITE);
            set_rim(C_BORDER);
        }
    }
    // The base returns false, so the event still reaches the button, whose own event() looks after
    // the cursor.
    return QFrame::eventFilter(watched, event);
}

// ---- factories ----

ButtonHandle* make_primary_button(QWidget* parent, const QString& text,
                                  std::function<void()> on_click) {
    return new PrimaryButton(parent, text, std::move(on_click));
}

ButtonHandle* make_ghost_button(QWidget* parent, const QString& text,
                                std::function<void()> on_click, const QColor& hover_color) {
    return new GhostButton(parent, text, std::move(on_click), hover_color);
}

}  // namespace tarvilon
