#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QString>
#include <QTextCharFormat>
#include <array>
#include <vector>

#include "crawl_events.h"

namespace tarvilon {

inline const QColor LOG_SELECTION_BG{"#dbeafe"};
inline const QColor C_WARN{"#b45309"};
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
// however long the log has grown.
class ActivityLog : public QPlainTextEdit {
  public:
    explicit ActivityLog(QWidget* parent = nullptr);

    // Appends `text` as one line carrying `tag` and scrolls to the end. Bidirectional controls
    // are shown as escapes ("\u202E"), so that no line reads in another order.
    void append_line(const QString& text, LogTag tag);
    void clear_lines();

    // Every line appended since the last clear, in order.
    std::vector<LogLine> lines() const;

    // The character format that `tag` gives its lines.
    const QTextCharFormat& tag_format(LogTag tag) const;

  private:
    std::array<QTextCharFormat, 8> _formats;
};

}  // namespace tarvilon
