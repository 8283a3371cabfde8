/*
 * Keeps a search field, a match count and the log's selection in step. Typing, the buttons and the
 * keys caught by the event filter all end in `find`, which recounts the whole document, searches
 * from the log's cursor, wraps once at the edge and then works out the number of the match it
 * selected. The log's own text cursor is the only record of where the search stands. While the bar
 * is visible, appended lines only add to the count; while it is hidden the count is not kept up,
 * so opening starts with a new search.
 */
#include "log_find_bar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolButton>

#include "theme.h"

namespace tarvilon {

using namespace theme;

namespace {

const QString PREVIOUS_TIP = QStringLiteral("Предыдущее совпадение (Shift+Enter)");
const QString NEXT_TIP = QStringLiteral("Следующее совпадение (Enter)");
const QString CLOSE_TIP = QStringLiteral("Закрыть (Esc)");

QToolButton* tool_button(QWidget* parent, const QString& symbol, const QString& tip) {
    auto* button = new QToolButton(parent);
    button->setText(symbol);
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // A click leaves the focus in the field, so Enter and Esc keep working after a button was
    // used.
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(ui_font(9));
    return button;
}

}  // namespace

LogFindBar::LogFindBar(QPlainTextEdit* log) : QFrame(log), _log(log) {
    // A strip of the window's grey with a rim below it, between the bar and the lines.
    setObjectName(QStringLiteral("log_find_bar"));
    // The selector names the bar itself, so the background and the rim are not passed on to the
    // field, label and buttons inside it.
    setStyleSheet(QStringLiteral("#log_find_bar { background: %1; border-bottom: 1px solid %2; }")
                      .arg(C_BG.name(), C_BORDER.name()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 4, 4);
    row->setSpacing(4);

    _field = new QLineEdit(this);
    _field->setPlaceholderText(QString::fromUtf8(FIND_PLACEHOLDER));
    _field->setFont(ui_font(9));
    set_colour_in_all_groups(_field, QPalette::PlaceholderText, C_TEXT3);
    _field->installEventFilter(this);
    row->addWidget(_field, 1);

    _count_label = new QLabel(this);
    _count_label->setFont(ui_font(9));
    set_colour_in_all_groups(_count_label, QPalette::WindowText, C_TEXT2);
    // Room for two five-digit numbers, so the field does not change width as the count grows up to
    // that size.
    _count_label->setMinimumWidth(_count_label->fontMetrics().horizontalAdvance(
        QString::fromUtf8(FIND_COUNT).arg(99999).arg(99999)));
    row->addWidget(_count_label);

    _previous = tool_button(this, QStringLiteral("▲"), PREVIOUS_TIP);
    _next = tool_button(this, QStringLiteral("▼"), NEXT_TIP);
    _close = tool_button(this, QStringLiteral("✕"), CLOSE_TIP);
    row->addWidget(_previous);
    row->addWidget(_next);
    row->addWidget(_close);

    // `textEdited` fires for the user's changes only; text set by code through `setText` starts no
    // search.
    connect(_field, &QLineEdit::textEdited, this, [this] { search_from_start_of_selection(); });
    connect(_previous, &QToolButton::clicked, this, [this] { previous(); });
    connect(_next, &QToolButton::clicked, this, [this] { next(); });
    connect(_close, &QToolButton::clicked, this, [this] { close_bar(); });
    // An explicit hide, without which Qt would show the bar together with the log it is a child
    // of.
    hide();
}

void LogFindBar::open() {
    show();
    raise();
    _field->setFocus(Qt::ShortcutFocusReason);
    _field->selectAll();
    search_from_start_of_selection();
}

void LogFindBar::close_bar() {
    hide();
    _log->setFocus(Qt::OtherFocusReason);
}

void LogFindBar::next() { find(false, false); }

void LogFindBar::previous() { find(true, false); }

QString LogFindBar::count_text() const { return _count_label->text(); }

// Counts the new line alone instead of scanning the log again, so it must be called once for each
// line added. `_current` stays right because a line at the end has no matches before the selected
// one.
void LogFindBar::line_appended(const QString& line) {
    if (!isVisible() || _field->text().isEmpty()) return;
    _count += matches_in(line);
    show_count();
}

// Call this once the document is already empty: `recount` reads the lines that are still there.
void LogFindBar::lines_cleared() {
    _current = 0;
    recount();
}

// Typing looks for the text from where the last match began, so that each letter typed
// narrows the same match rather than moving on to the next.
void LogFindBar::search_from_start_of_selection() { find(false, true); }

// `from_selection_start` lets the present match be found again; without it the search leaves the
// selection behind. With "ht" selected at 10 to 12 and a "t" typed, searching from 10 finds "htt"
// at the same place, while searching from 12 would skip it.
void LogFindBar::find(bool backward, bool from_selection_start) {
    recount();
    const QString query = _field->text();
    if (query.isEmpty() || _count == 0) {
        _current = 0;
        show_count();
        return;
    }
    QTextDocument* document = _log->document();
    QTextCursor from = _log->textCursor();
    // Collapses the selection in this copy of the cursor; the log's own cursor moves only when a
    // match is set below. Qt searches forward from a selection's end and backward from its start,
    // so next and previous need no such step.
    if (from_selection_start) from.setPosition(from.selectionStart());
    const QTextDocument::FindFlags flags =
        backward ? QTextDocument::FindBackward : QTextDocument::FindFlags();
    QTextCursor found = document->find(query, from, flags);
    if (found.isNull()) {
        // Round from the end to the start, or back from the start to the end.
        QTextCursor edge(document);
        if (backward) edge.movePosition(QTextCursor::End);
        found = document->find(query, edge, flags);
    }
    if (found.isNull()) return;
    _log->setTextCursor(found);
    _log->ensureCursorVisible();

    // The match's number: those in the lines before it and before it in its own line.
    int before = 0;
    // Counted afresh each time, since the user may have moved the cursor by hand. With two matches
    // in earlier lines and one to the left in the same line, `before` is 3 and the label shows
    // number 4.
    const QTextBlock at = found.block();
    for (QTextBlock block = document->firstBlock(); block.isValid() && block != at;
         block = block.next())
        before += matches_in(block.text());
    before += matches_in(at.text().left(found.selectionStart() - at.position()));
    _current = before + 1;
    show_count();
}

// Goes line by line, as the document's search does, so text that would run across a line break is
// not a match in either.
void LogFindBar::recount() {
    _count = 0;
    if (!_field->text().isEmpty()) {
        for (QTextBlock block = _log->document()->firstBlock(); block.isValid();
             block = block.next())
            _count += matches_in(block.text());
    }
    // A number left from an earlier query may exceed the new count: 5 with only 2 matches becomes
    // 0, meaning none selected, until `find` sets it.
    if (_current > _count) _current = 0;
    show_count();
}

void LogFindBar::show_count() {
    if (_field->text().isEmpty()) {
        _count_label->clear();
    } else if (_count == 0) {
        _count_label->setText(QString::fromUtf8(FIND_NOTHING));
    } else {
        _count_label->setText(QString::fromUtf8(FIND_COUNT).arg(_current).arg(_count));
    }
}

// The empty query must be turned away first: it matches everywhere and has no length to step over,
// so the loop would never end. Stepping by the query's length keeps matches apart: "aa" in "aaaa"
// counts 2, at 0 and 2.
int LogFindBar::matches_in(const QString& text) const {
    const QString query = _field->text();
    if (query.isEmpty()) return 0;
    int count = 0;
    for (qsizetype at = text.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
         at = text.indexOf(query, at + query.size(), Qt::CaseInsensitive))
        ++count;
    return count;
}

// Enter finds the next match, Shift+Enter the previous one, Esc closes the bar; Esc is the
// bar's here, not the window's stop key.
bool LogFindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _field) {
        // Qt asks with this event before it tries shortcuts. Accepting it makes Esc arrive as the
        // ordinary key press handled below.
        if (event->type() == QEvent::ShortcutOverride) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                event->accept();
                return true;
            }
        }
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Escape) {
                close_bar();
                return true;
            }
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                if (key->modifiers().testFlag(Qt::ShiftModifier)) {
                    previous();
                } else {
                    next();
                }
                return true;
            }
        }
    }
    return QFrame::eventFilter(watched, event);
}

// The signal hangs on the events rather than on `open` and `close_bar`, so it also comes when the
// bar appears or vanishes along with its parent.
void LogFindBar::showEvent(QShowEvent* event) {
    QFrame::showEvent(event);
    emit shown_or_hidden();
}

void LogFindBar::hideEvent(QHideEvent* event) {
    QFrame::hideEvent(event);
    emit shown_or_hidden();
}

}  // namespace tarvilon
