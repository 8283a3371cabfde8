#include "activity_log.h"

#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QResizeEvent>
#include <QScrollBar>
#include <QShortcut>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

#include "base/unicode_text.h"
#include "hanging_indent_layout.h"
#include "log_addresses.h"
#include "log_find_bar.h"
#include "log_menu.h"
#include "theme.h"

namespace tarvilon {

using namespace theme;

namespace {

std::size_t slot(LogTag tag) { return std::size_t(tag); }

// Addresses come from sites: a bidirectional control in one would reorder the rest of its line,
// so it is shown as an escape ("\u202E") instead, as the headless command shows it.
QString with_bidi_controls_escaped(const QString& text) {
    // All of them lie in the Basic Multilingual Plane, so one UTF-16 unit is one character.
    const auto is_control = [](QChar c) { return is_bidi_control(c.unicode()); };
    if (std::none_of(text.begin(), text.end(), is_control)) return text;
    QString out;
    out.reserve(text.size() + 16);
    for (QChar c : text) {
        if (is_control(c)) {
            out += QStringLiteral("\\u") +
                   QString::number(c.unicode(), 16).toUpper().rightJustified(4, QLatin1Char('0'));
        } else {
            out += c;
        }
    }
    return out;
}

QString scrollbar_style() {
    const QString bg = C_BG.name();
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: %2px; margin: 0; border: 0; }"
               "QScrollBar::handle:vertical { background: %3; min-height: 24px; border: 0; }"
               "QScrollBar::handle:vertical:hover { background: %4; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical"
               " { height: 0; border: 0; background: %1; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical"
               " { background: %1; }")
        .arg(bg)
        .arg(LOG_SCROLLBAR_WIDTH)
        .arg(C_BORDER.darker(108).name(), C_TEXT_DISABLED.name());
}

}  // namespace

ActivityLog::ActivityLog(QWidget* parent) : QPlainTextEdit(parent) {
    auto* lines = new QTextDocument(this);
    _layout = new HangingIndentLayout(lines);
    lines->setDocumentLayout(_layout);
    setDocument(lines);
    setReadOnly(true);
    setUndoRedoEnabled(false);
    // Long lines wrap, so every line can be read whole without scrolling sideways: addresses
    // break anywhere, words where they may. With nothing wider than the view there is no
    // sideways scrolling at all, so a selection dragged past the edge cannot leave the view
    // scrolled.
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setFrameShape(QFrame::NoFrame);
    setLineWidth(0);
    setFont(FONT_LOG());
    document()->setDocumentMargin(0);
    setViewportMargins(LOG_PAD_X, LOG_PAD_Y, LOG_PAD_X, LOG_PAD_Y);

    QPalette pal = palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        pal.setColor(group, QPalette::Base, C_WHITE);
        pal.setColor(group, QPalette::Window, C_WHITE);
        pal.setColor(group, QPalette::Text, C_TEXT);
        pal.setColor(group, QPalette::Highlight, LOG_SELECTION_BG);
        pal.setColor(group, QPalette::HighlightedText, C_TEXT);
    }
    setPalette(pal);
    setAutoFillBackground(true);
    verticalScrollBar()->setStyleSheet(scrollbar_style());
    setTabChangesFocus(true);

    // Whatever moves the view other than an append (wheel, scrollbar, keys, a resize) decides
    // whether it follows: it does when the view ends up at the end.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!_scrolling) _follow = value >= verticalScrollBar()->maximum();
    });
    connect(this, &QPlainTextEdit::selectionChanged, this, [this] {
        if (textCursor().hasSelection()) _follow = false;
    });

    _find_bar = new LogFindBar(this);
    connect(_find_bar, &LogFindBar::shown_or_hidden, this, [this] { place_find_bar(); });
    auto* find_key = new QShortcut(QKeySequence::Find, this);
    find_key->setContext(Qt::WindowShortcut);
    connect(find_key, &QShortcut::activated, this, [this] { open_find_bar(); });

    for (LogTag tag : {LogTag::ok, LogTag::broken, LogTag::page, LogTag::header, LogTag::warn,
                       LogTag::external, LogTag::skip}) {
        const LogTagStyle& style = tag_style(tag);
        const QColor colour = style.colour ? text_colour_of(*style.colour) : C_TEXT;
        _formats[slot(tag)].setForeground(colour);
        if (style.bold) _formats[slot(tag)].setFont(log_font(9, Weight::bold));
    }
}

// Edits through a cursor ignore the read-only flag, so the view stays read-only throughout and
// the user never gets a moment in which typing would reach it.
void ActivityLog::append_line(const QString& text, LogTag tag) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    const QString shown = with_bidi_controls_escaped(text);
    cursor.insertText(shown, _formats[slot(tag)]);
    cursor.block().setUserState(int(tag));
    // The document always ends in an empty line that the next append fills.
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.endEditBlock();
    if (_follow) {
        // The end is where the line's last wrapped part is: it is laid out before the scroll.
        _layout->lay_out_now(cursor.block().previous());
        scroll_to_end();
    }
    _find_bar->line_appended(shown);
}

void ActivityLog::show_end() {
    _follow = true;
    scroll_to_end();
}

void ActivityLog::scroll_to_end() {
    // Scrolling a visible view blits it at once, on every append; with updates held the scroll
    // only marks the view for repainting, and Qt paints it once per turn of the event loop.
    const bool updates = viewport()->updatesEnabled();
    viewport()->setUpdatesEnabled(false);
    _scrolling = true;
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    horizontalScrollBar()->setValue(0);
    _scrolling = false;
    viewport()->setUpdatesEnabled(updates);
}

void ActivityLog::clear_lines() {
    clear();
    _follow = true;
    _find_bar->lines_cleared();
}

void ActivityLog::open_find_bar() { _find_bar->open(); }

void ActivityLog::place_find_bar() {
    const int strip = _find_bar->isVisible() ? _find_bar->sizeHint().height() : 0;
    setViewportMargins(LOG_PAD_X, LOG_PAD_Y + strip, LOG_PAD_X, LOG_PAD_Y);
    if (strip > 0) {
        const QRect inside = contentsRect();
        _find_bar->setGeometry(inside.left(), inside.top(),
                               inside.width() - verticalScrollBar()->width(), strip);
    }
}

void ActivityLog::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    if (_find_bar->isVisible()) place_find_bar();
}

void ActivityLog::contextMenuEvent(QContextMenuEvent* event) {
    show_log_menu(*this, event->pos(), event->globalPos());
    event->accept();
}

// The word under a double click, unless it is part of an address: then the whole address.
void ActivityLog::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QTextCursor at = cursorForPosition(event->position().toPoint());
    const QTextBlock block = at.block();
    const std::optional<TextSpan> address = address_at(block.text(), at.positionInBlock());
    if (!address) return;
    QTextCursor whole(block);
    whole.setPosition(block.position() + address->start);
    whole.setPosition(block.position() + address->end, QTextCursor::KeepAnchor);
    setTextCursor(whole);
}

void ActivityLog::set_focus_rim(QWidget* rim) {
    _rim = rim;
    show_focus(hasFocus());
}

// A popup taking the focus for a moment (the right-click menu) is not the view losing it.
void ActivityLog::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    if (event->reason() != Qt::PopupFocusReason) show_focus(true);
}

void ActivityLog::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    if (event->reason() != Qt::PopupFocusReason) show_focus(false);
}

void ActivityLog::show_focus(bool focused) {
    if (!_rim) return;
    QPalette colors = _rim->palette();
    colors.setColor(QPalette::Window, focused ? C_BLUE : C_BORDER);
    _rim->setPalette(colors);
}

std::vector<LogLine> ActivityLog::lines() const {
    std::vector<LogLine> all;
    const QTextBlock last = document()->lastBlock();
    for (QTextBlock block = document()->firstBlock(); block.isValid() && block != last;
         block = block.next()) {
        const int state = block.userState();
        all.push_back({block.text(), state < 0 ? LogTag::none : LogTag(state)});
    }
    return all;
}

const QTextCharFormat& ActivityLog::tag_format(LogTag tag) const { return _formats[slot(tag)]; }

}  // namespace tarvilon
