#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFrame>
#include <QMargins>
#include <QPushButton>
#include <QString>
#include <functional>
#include <optional>

// The window's two push-button kinds: the filled primary button and the outlined (ghost)
// button. Callers only enable or disable them through their handle; each button then sets
// the colours of that state itself.
namespace tarvilon {

enum class ButtonState { enabled, disabled };

// One configuration change; members left empty are not touched.
struct ButtonSettings {
    std::optional<ButtonState> state = std::nullopt;
    std::optional<QColor> background = std::nullopt;
};

// What callers hold of a styled button.
class ButtonHandle {
  public:
    virtual ~ButtonHandle() = default;
    virtual void config(ButtonState state) = 0;
    virtual void config(const ButtonSettings& settings) = 0;
    virtual QWidget* widget() = 0;          // what the layout places
    virtual QAbstractButton* button() = 0;  // the push button inside
};

inline const QColor C_PRIMARY_DISABLED{"#9BAED4"};

inline constexpr QMargins PRIMARY_PADDING{16, 7, 16, 7};
inline constexpr QMargins GHOST_PADDING{14, 6, 14, 6};
inline constexpr int GHOST_RIM = 1;

// The keyboard focus shows as a ring this wide: white inside the primary button's edge, blue
// just inside the outlined button's rim.
inline constexpr int FOCUS_RING_WIDTH = 2;
inline constexpr int PRIMARY_FOCUS_INSET = 2;

// A push button that paints exactly its palette: Button is the background, ButtonText the
// caption (its Disabled group is the caption while disabled), plus one pair of colours while
// held down, and a ring while it has the keyboard focus. No bevel; the caption sits inside fixed
// padding. Return and keypad Enter click it while it has the focus, as Space does.
class FlatButton : public QPushButton {
    Q_OBJECT
  public:
    FlatButton(QWidget* parent, const QString& text, QMargins padding);

    void set_background(const QColor& color);
    void set_text_color(const QColor& color);
    void set_disabled_text_color(const QColor& color);
    void set_pressed_colors(const QColor& background, const QColor& text);
    // The ring shown while the button has the focus, `inset` pixels inside its edge.
    void set_focus_ring(const QColor& color, int inset);

    // The colours painted right now, for the current state and press.
    QColor shown_background() const;
    QColor shown_caption() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    void keep_hand_cursor();

    QMargins _padding;
    QColor _pressed_background;
    QColor _pressed_text;
    QColor _focus_ring;
    int _focus_inset = 0;
};

class PrimaryButton : public FlatButton, public ButtonHandle {
    Q_OBJECT
  public:
    PrimaryButton(QWidget* parent, const QString& text, std::function<void()> on_click);

    void config(ButtonState state) override;
    void config(const ButtonSettings& settings) override;
    QWidget* widget() override { return this; }
    QAbstractButton* button() override { return this; }

  protected:
    bool event(QEvent* event) override;
};

class GhostButton : public QFrame, public ButtonHandle {
    Q_OBJECT
  public:
    GhostButton(QWidget* parent, const QString& text, std::function<void()> on_click,
                const QColor& hover_color = {});

    void config(ButtonState state) override;
    void config(const ButtonSettings& settings) override;
    QWidget* widget() override { return this; }
    QAbstractButton* button() override;

    void set_state(ButtonState state);

    FlatButton* flat_button() const { return _button; }
    QColor rim() const;
    QColor hover_color() const { return _hover; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void set_rim(const QColor& color);

    QColor _hover;
    FlatButton* _button;
};

// The factories; the Qt parent owns what they return. Both buttons start enabled.
ButtonHandle* make_primary_button(QWidget* parent, const QString& text,
                                  std::function<void()> on_click);
ButtonHandle* make_ghost_button(QWidget* parent, const QString& text,
                                std::function<void()> on_click, const QColor& hover_color = {});

}  // namespace tarvilon
