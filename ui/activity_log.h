#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCharFormat>
#include <array>
#include <vector>

#include "results/crawl_events.h"

namespace tarvilon {

inline const QColor LOG_SELECTION_BG{"#dbeafe"};
inline constexpr int LOG_PAD_X = 10;
inline constexpr int LOG_PAD_Y = 8;
inline constexpr int LOG_SCROLLBAR_WIDTH = 12;

struct LogLine {
    QString text;
    LogTag tag = LogTag::none;
    friend bool operator==(const LogLine&, const LogLine&) = default;
};

// The activity log: read-only for the user, one line per append, each line carrying at most
// one colour tag. Appends go through a cursor at the document's end, so each costs the same
// however long the log has grown. A line longer than the view wraps, its continuation indented
// under its second word (HangingIndentLayout); nothing ever scrolls sideways.
//
// A double click on an address selects the whole address; the right-click menu copies or opens
// the address of the line; Control+F, anywhere in the window, opens the find bar above the
// lines.
//
// The view follows the end while it is at the end. Scrolling away, or selecting text, holds it
// where the user put it; scrolling back to the end, clearing, or show_end() makes it follow
// again.
class HangingIndentLayout;
class LogFindBar;

class ActivityLog : public QPlainTextEdit {
  public:
    explicit ActivityLog(QWidget* parent = nullptr);

    // Appends `text` as one line carrying `tag`; a following view scrolls to show it.
    // Bidirectional controls are shown as escapes ("\u202E"), so that no line reads in another
    // order.
    void append_line(const QString& text, LogTag tag);
    void clear_lines();
    // Scrolls to the end and follows it again, a selection kept: a run's closing lines are
    // shown wherever the user had left the view.
    void show_end();

    bool follows_end() const { return _follow; }

    // `rim` is the frame whose colour shows around the view: blue while the view has the focus.
    void set_focus_rim(QWidget* rim);

    // Every line appended since the last clear, in order.
    std::vector<LogLine> lines() const;

    // The character format that `tag` gives its lines.
    const QTextCharFormat& tag_format(LogTag tag) const;

    void open_find_bar();
    LogFindBar* find_bar() const { return _find_bar; }

  protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void show_focus(bool focused);
    void scroll_to_end();
    // The text keeps its margins; the find bar, while open, stands in a strip above them.
    void place_find_bar();

    HangingIndentLayout* _layout = nullptr;
    LogFindBar* _find_bar = nullptr;
    std::array<QTextCharFormat, 8> _formats;
    bool _follow = true;
    bool _scrolling = false;  // the view is being moved by an append, not by the user
    QWidget* _rim = nullptr;
};

}  // namespace tarvilon
