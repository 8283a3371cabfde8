#pragma once

#include <QColor>
#include <QFrame>
#include <QLineEdit>
#include <QString>
#include <QTimer>

class QContextMenuEvent;
class QKeyEvent;
class QMenu;
class QMouseEvent;

namespace tarvilon {

class WindowSelection;

inline constexpr int ENTRY_FONT_POINTS = 11;
inline constexpr int ENTRY_MARGIN_X = 8;  // box colour left and right of the field
inline constexpr int ENTRY_PAD_Y = 7;     // field white above and below its text
inline constexpr int ENTRY_WRAP_PAD = 1;  // the box's inner padding

// The four editing shortcuts, found by the physical key rather than the typed character.
enum class EditShortcut { none, paste, copy, cut, select_all };

// Which native key codes identify the keys: Windows virtual-key codes, XKB keycodes (X11 and
// Wayland), or either of them (platforms with no keyboard of their own, where events only
// come from synthesizers imitating one of the two).
enum class KeyCodeSource { windows, xkb, any };

KeyCodeSource key_code_source_for(const QString& platform_name);
EditShortcut edit_shortcut(const QKeyEvent& event, KeyCodeSource source);

// The address field `url_entry`: a flat entry with the window's editing shortcuts and its own
// right-click menu (undo and redo, then cut, copy, paste and select all).
class UrlEntry : public QLineEdit {
    Q_OBJECT
  public:
    UrlEntry(WindowSelection& selection, QWidget* parent = nullptr);

    // Each returns true: the triggering event has been dealt with.
    bool on_ctrl(QKeyEvent* event);
    bool _entry_copy();
    bool _entry_cut();
    bool _entry_paste();
    bool _entry_select_all();
    bool _entry_undo();
    bool _entry_redo();
    QMenu* _entry_context_menu(const QPoint& global_pos);
    QMenu* _entry_context_menu(QMouseEvent* event);

  signals:
    void start_requested();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void restart_caret_blink();

    WindowSelection& _selection;
    KeyCodeSource _key_codes;
    QTimer _caret_blink;
    bool _caret_on = false;
};

// The address box: its colour shows as a rim around the field, blue while the
// field has the keyboard focus.
class AddressField : public QFrame {
    Q_OBJECT
  public:
    AddressField(WindowSelection& selection, QWidget* parent = nullptr);

    UrlEntry* url_entry() const { return _url_entry; }
    QColor rim() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void set_rim(const QColor& color);

    UrlEntry* _url_entry;
};

}  // namespace tarvilon
