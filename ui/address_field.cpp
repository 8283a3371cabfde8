/*
 * Builds the address box: a frame whose background shows as a coloured rim, around a line edit
 * that draws its own caret and supplies its own menu. Ctrl shortcuts and menu items end in the
 * same editing methods, so both act alike. Key presses are matched by native key code, which keeps
 * the shortcuts working under a non-Latin keyboard layout. Copying reads the selection object
 * shared with the window, while cutting, pasting, undo and redo change the field alone and do
 * nothing while it is disabled.
 */
#include "address_field.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleHints>
#include <array>

#include "theme.h"
#include "window_selection.h"

namespace tarvilon {

using namespace theme;

namespace {

const QColor CARET_COLOR = C_BLUE;
constexpr int CARET_WIDTH = 2;
// QLineEdit::cursorRect() reaches 5 px left of the caret line.
constexpr int CURSOR_RECT_LEAD = 5;

struct ShortcutKey {
    EditShortcut shortcut;
    quint32 windows_virtual_key;  // what Windows reports for the letter key
    quint32 xkb_keycode;          // evdev code + 8, as X11 and Wayland report it
};

// In the order they are tried.
constexpr std::array<ShortcutKey, 4> SHORTCUT_KEYS{{
    {EditShortcut::paste, 86, 55},
    {EditShortcut::copy, 67, 54},
    {EditShortcut::cut, 88, 53},
    {EditShortcut::select_all, 65, 38},
}};

// Hides QLineEdit's own caret, which always takes the text colour; UrlEntry draws a blue one.
class NoCaretStyle : public QProxyStyle {
  public:
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override {
        // Zero width makes the built-in caret invisible; every other metric passes through to the
        // wrapped style.
        if (metric == PM_TextCursorWidth) return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Editing operations never let a failure out.
template <typename Operation>
bool quietly(Operation operation) {
    // An early return inside the operation also ends in true, so a shortcut with nothing to do
    // still counts as handled and does not fall through to QLineEdit.
    try {
        operation();
    } catch (...) {
    }
    return true;
}

}  // namespace

// The wayland test is a prefix match because Qt has variants such as "wayland-egl". A name that
// matches neither family, for example "offscreen", gives any.
KeyCodeSource key_code_source_for(const QString& platform_name) {
    if (platform_name == u"windows") return KeyCodeSource::windows;
    if (platform_name == u"xcb" || platform_name.startsWith(u"wayland")) return KeyCodeSource::xkb;
    return KeyCodeSource::any;
}

// The first matching entry wins, and any accepts either code. The two sets must be kept apart on
// real platforms because their numbers overlap: on Windows the L key has scan code 38, so
// comparing it with the XKB column would turn Ctrl+L into select all. The caller must test for
// Ctrl itself.
EditShortcut edit_shortcut(const QKeyEvent& event, KeyCodeSource source) {
    const bool windows = source != KeyCodeSource::xkb;
    const bool xkb = source != KeyCodeSource::windows;
    for (const ShortcutKey& key : SHORTCUT_KEYS) {
        if (windows && event.nativeVirtualKey() == key.windows_virtual_key) return key.shortcut;
        if (xkb && event.nativeScanCode() == key.xkb_keycode) return key.shortcut;
    }
    return EditShortcut::none;
}

// ---- UrlEntry ----

UrlEntry::UrlEntry(WindowSelection& selection, QWidget* parent)
    : QLineEdit(parent),
      _selection(selection),
      _key_codes(key_code_source_for(QGuiApplication::platformName())) {
    // QWidget::setStyle does not take ownership, so the style is parented to the field to be
    // deleted with it.
    auto* style = new NoCaretStyle;
    style->setParent(this);
    setStyle(style);

    setFont(ui_font(ENTRY_FONT_POINTS));
    setFrame(false);
    setAutoFillBackground(true);
    QPalette colors = palette();
    // The disabled group gets the same white as the others, so only the text colour changes while
    // a run has the field disabled.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colors.setColor(group, QPalette::Base, C_WHITE);
        colors.setColor(group, QPalette::Window, C_WHITE);
        colors.setColor(group, QPalette::Text, group == QPalette::Disabled ? C_TEXT2 : C_TEXT);
    }
    setPalette(colors);
    // The style would add margins of its own; the text line is centred in this height.
    setFixedHeight(fontMetrics().height() + 2 * ENTRY_PAD_Y);

    _selection.watch(this);
    connect(this, &QLineEdit::returnPressed, this, &UrlEntry::start_requested);

    // The flash time covers a full on and off cycle, so each state lasts half of it: 1000 ms gives
    // a toggle every 500 ms. Zero or less means no blinking; the interval 0 stored then keeps
    // restart_caret_blink() from starting the timer, and the caret stays lit.
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    _caret_blink.setInterval(flash > 0 ? flash / 2 : 0);
    connect(&_caret_blink, &QTimer::timeout, this, [this] {
        _caret_on = !_caret_on;
        update();
    });
    connect(this, &QLineEdit::cursorPositionChanged, this, [this] { restart_caret_blink(); });
    // Needed beside the cursor signal because deleting forwards changes the text without moving
    // the cursor.
    connect(this, &QLineEdit::textChanged, this, [this] { restart_caret_blink(); });
}

bool UrlEntry::on_ctrl(QKeyEvent* event) {
    switch (edit_shortcut(*event, _key_codes)) {
        case EditShortcut::paste:
            return _entry_paste();
        case EditShortcut::copy:
            return _entry_copy();
        case EditShortcut::cut:
            return _entry_cut();
        case EditShortcut::select_all:
            return _entry_select_all();
        case EditShortcut::none:
            break;
    }
    return false;
}

// The copied text may come from another watched widget, such as the log. With nothing selected the
// clipboard keeps its content.
bool UrlEntry::_entry_copy() {
    return quietly([this] {
        const QString text = _selection.text();
        if (text.isEmpty()) return;
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    });
}

bool UrlEntry::_entry_cut() {
    _entry_copy();
    return quietly([this] {
        // Without a selection del() would remove the character to the right of the cursor, hence
        // the second test. On a disabled field the copy above has still been made.
        if (isEnabled() && hasSelectedText()) del();
    });
}

bool UrlEntry::_entry_paste() {
    return quietly([this] {
        const QClipboard* clipboard = QGuiApplication::clipboard();
        const QString text = clipboard ? clipboard->text() : QString();
        if (text.isEmpty() || !isEnabled()) return;
        if (hasSelectedText()) del();
        // trimmed() strips every Unicode white-space character at both ends.
        insert(text.trimmed());
    });
}

bool UrlEntry::_entry_undo() {
    return quietly([this] {
        // Disabling a widget blocks user input but not direct calls such as undo(), so the state
        // is tested here as well as in the menu.
        if (isEnabled()) undo();
    });
}

bool UrlEntry::_entry_redo() {
    return quietly([this] {
        if (isEnabled()) redo();
    });
}

// Has no enabled test, unlike the editing operations, because selecting leaves the text unchanged.
bool UrlEntry::_entry_select_all() {
    return quietly([this] { selectAll(); });
}

// Returns as soon as the menu is shown, without waiting for a choice. The menu deletes itself on
// closing, so the returned pointer must not be kept beyond that.
QMenu* UrlEntry::_entry_context_menu(const QPoint& global_pos) {
    auto* menu = new QMenu(window());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setTearOffEnabled(false);
    menu->setFont(FONT());
    menu->setStyleSheet(menu_style());
    const auto add = [this, menu](const QString& text, bool (UrlEntry::*operation)()) {
        QAction* action = menu->addAction(text);
        // Passing the field as context drops the connection if the field is destroyed before the
        // menu.
        connect(action, &QAction::triggered, this, [this, operation] { (this->*operation)(); });
        return action;
    };
    // Undo and redo are offered while there is something to undo or redo.
    add(QStringLiteral("Отменить"), &UrlEntry::_entry_undo)
        ->setEnabled(isEnabled() && isUndoAvailable());
    add(QStringLiteral("Повторить"), &UrlEntry::_entry_redo)
        ->setEnabled(isEnabled() && isRedoAvailable());
    menu->addSeparator();
    add(QStringLiteral("Вырезать"), &UrlEntry::_entry_cut);
    add(QStringLiteral("Копировать"), &UrlEntry::_entry_copy);
    add(QStringLiteral("Вставить"), &UrlEntry::_entry_paste);
    menu->addSeparator();
    add(QStringLiteral("Выделить всё"), &UrlEntry::_entry_select_all);
    menu->popup(global_pos);
    return menu;
}

QMenu* UrlEntry::_entry_context_menu(QMouseEvent* event) {
    return _entry_context_menu(event->globalPosition().toPoint());
}

bool UrlEntry::event(QEvent* event) {
    // A disabled widget ignores the mouse; the menu still opens, so that the address can be
    // selected and copied during a run (its cut and paste change nothing then).
    if (event->type() == QEvent::MouseButtonPress && !isEnabled()) {
        auto* press = static_cast<QMouseEvent*>(event);
        if (press->button() == Qt::RightButton) {
            _entry_context_menu(press);
            event->accept();
            return true;
        }
    }
    // Claim our shortcut keys before any window shortcut can take them.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->modifiers().testFlag(Qt::ControlModifier) &&
            edit_shortcut(*key, _key_codes) != EditShortcut::none) {
            // Accepting the override makes Qt deliver the key as an ordinary press, and
            // keyPressEvent() then performs the operation. Nothing is edited here.
            event->accept();
            return true;
        }
    }
    return QLineEdit::event(event);
}

void UrlEntry::keyPressEvent(QKeyEvent* event) {
    // Ctrl combinations outside the table make on_ctrl() return false and keep QLineEdit's own
    // behaviour.
    if (event->modifiers().testFlag(Qt::ControlModifier) && on_ctrl(event)) {
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

// The menu opens on the press and leaves the cursor and the selection where they were.
void UrlEntry::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        _entry_context_menu(event);
        event->accept();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

// The menu key has no pointer position to use, so the menu opens at the text cursor. The base
// class is not called, since it would open Qt's standard menu.
void UrlEntry::contextMenuEvent(QContextMenuEvent* event) {
    // A mouse-made one was already served on the press.
    if (event->reason() != QContextMenuEvent::Mouse)
        _entry_context_menu(mapToGlobal(cursorRect().center()));
    event->accept();
}

void UrlEntry::focusInEvent(QFocusEvent* event) {
    QLineEdit::focusInEvent(event);
    restart_caret_blink();
}

// Unlike the rim, the caret ignores the focus reason, so it also goes out when a popup takes the
// focus.
void UrlEntry::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    _caret_blink.stop();
    _caret_on = false;
    update();
}

void UrlEntry::restart_caret_blink() {
    // Text set by the program while the focus is elsewhere must not light the caret or start the
    // timer.
    if (!hasFocus()) return;
    _caret_on = true;
    // Starting a running timer begins a new full interval, so the caret stays lit during steady
    // typing.
    if (_caret_blink.interval() > 0) _caret_blink.start();
    update();
}

void UrlEntry::paintEvent(QPaintEvent* event) {
    // The base class paints background and text first; the caret drawn before it would be covered.
    QLineEdit::paintEvent(event);
    if (!_caret_on || !hasFocus() || !isEnabled() || isReadOnly()) return;
    const QRect around = cursorRect();
    QPainter painter(this);
    // With a cursor rectangle starting at x = 20, the caret fills the columns 25 and 26.
    painter.fillRect(
        QRect(around.left() + CURSOR_RECT_LEAD, around.top(), CARET_WIDTH, around.height() - 1),
        CARET_COLOR);
}

// ---- AddressField ----

AddressField::AddressField(WindowSelection& selection, QWidget* parent) : QFrame(parent) {
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    set_rim(C_BORDER);

    _url_entry = new UrlEntry(selection, this);
    // The filter lets the frame see the field's focus changes, which are not sent to a parent
    // widget.
    _url_entry->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    // The margins leave the frame's own colour uncovered: 1 + 8 = 9 pixels at each side, but only
    // 1 above and below.
    const int side = ENTRY_WRAP_PAD + ENTRY_MARGIN_X;
    layout->setContentsMargins(side, ENTRY_WRAP_PAD, side, ENTRY_WRAP_PAD);
    layout->setSpacing(0);
    layout->addWidget(_url_entry);
}

QColor AddressField::rim() const { return rim_colour(this); }

void AddressField::set_rim(const QColor& color) { set_rim_colour(this, color); }

// A popup taking the focus for a moment (the right-click menu) is not the field losing it.
bool AddressField::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _url_entry &&
        (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        const auto* focus = static_cast<QFocusEvent*>(event);
        if (focus->reason() != Qt::PopupFocusReason)
            set_rim(event->type() == QEvent::FocusIn ? C_BLUE : C_BORDER);
    }
    // The base filter returns false, so the field still receives the focus event and can update
    // its caret.
    return QFrame::eventFilter(watched, event);
}

}  // namespace tarvilon
