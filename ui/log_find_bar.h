#pragma once

#include <QFrame>
#include <QString>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;

namespace tarvilon {

inline constexpr const char* FIND_PLACEHOLDER = "Найти в журнале";
inline constexpr const char* FIND_COUNT = "%1 из %2";
inline constexpr const char* FIND_NOTHING = "Не найдено";

// The log's find bar: a field, the number of matches and which one is selected, and buttons
// for the previous and the next match and for closing. Matches are found in any letter case,
// one after another (a match begins after the one before it ends), and the search goes round
// from the last to the first. The match found is the log's selection, scrolled into view.
class LogFindBar : public QFrame {
    Q_OBJECT
  public:
    explicit LogFindBar(QPlainTextEdit* log);

    // Shows the bar with its field focused, its text selected, and looks for it again.
    void open();
    // Hides it and gives the focus back to the log; the selection stays.
    void close_bar();

    void next();
    void previous();

    // Every match in the log, and the selected one's number from 1 (0 while none is).
    int match_count() const { return _count; }
    int current_match() const { return _current; }
    QString count_text() const;

    // The log got `line` at its end, or lost every line: the count follows.
    void line_appended(const QString& line);
    void lines_cleared();

    QLineEdit* field() const { return _field; }
    QToolButton* previous_button() const { return _previous; }
    QToolButton* next_button() const { return _next; }
    QToolButton* close_button() const { return _close; }

  signals:
    void shown_or_hidden();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void search_from_start_of_selection();
    void find(bool backward, bool from_selection_start);
    void recount();
    void show_count();
    int matches_in(const QString& text) const;

    QPlainTextEdit* _log;
    QLineEdit* _field;
    QLabel* _count_label;
    QToolButton* _previous;
    QToolButton* _next;
    QToolButton* _close;
    int _count = 0;
    int _current = 0;
};

}  // namespace tarvilon
