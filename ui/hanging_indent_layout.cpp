#include "hanging_indent_layout.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QtMath>
#include <climits>

namespace tarvilon {

namespace {

constexpr qreal MAX_INDENT_SHARE = 1.0 / 3;

}  // namespace

int hanging_point(const QString& text) {
    const qsizetype size = text.size();
    qsizetype at = 0;
    while (at < size && text[at].isSpace()) ++at;
    while (at < size && !text[at].isSpace()) ++at;
    while (at < size && text[at].isSpace()) ++at;
    return at < size ? int(at) : 0;
}

HangingIndentLayout::HangingIndentLayout(QTextDocument* document)
    : QPlainTextDocumentLayout(document) {}

QRectF HangingIndentLayout::blockBoundingRect(const QTextBlock& block) const {
    lay_out_now(block);
    return QPlainTextDocumentLayout::blockBoundingRect(block);
}

void HangingIndentLayout::lay_out_now(const QTextBlock& block) const {
    if (block.isValid() && block.layout()->lineCount() == 0) lay_out(block);
}

// The plain layout lays out a block edited in place at once, its own way: that block gets the
// indent here. Other changes it only marks, and their blocks are laid out here when first
// needed (which may be before the plain layout returns: it tells the view the new size, and
// the view measures the last blocks at once).
void HangingIndentLayout::documentChanged(int from, int chars_removed, int chars_added) {
    const QTextBlock first = document()->findBlock(from);
    const bool in_place =
        document()->blockCount() == _block_count &&
        first == document()->findBlock(qMax(0, from + chars_removed + chars_added - 1));
    _block_count = document()->blockCount();
    QPlainTextDocumentLayout::documentChanged(from, chars_removed, chars_added);
    if (in_place && first.isValid() && first.layout()->lineCount() > 0) lay_out(first);
}

// As the plain layout does it, with every line after the first moved right by the indent and
// made as much narrower.
void HangingIndentLayout::lay_out(const QTextBlock& block) const {
    QTextDocument* doc = document();
    const qreal margin = doc->documentMargin();
    // The view's width once the view has set it (the plain layout keeps it to itself, and
    // reports it as the frame's width); unbounded before.
    const qreal view_width = frameBoundingRect(nullptr).width();
    const qreal width = view_width > 0 ? view_width : qreal(INT_MAX);
    const qreal available = width - 2 * margin;
    const int hang_at = hanging_point(block.text());

    QTextLayout* layout = block.layout();
    layout->setTextOption(doc->defaultTextOption());
    layout->beginLayout();
    qreal indent = 0;
    qreal height = 0;
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(available - indent);
        line.setPosition(QPointF(margin + indent, height));
        height += line.height();
        if (line.leading() < 0) height += qCeil(line.leading());
        if (line.lineNumber() == 0 && hang_at > 0 && hang_at < line.textStart() + line.textLength())
            indent = qMin(line.cursorToX(hang_at) - line.x(), available * MAX_INDENT_SHARE);
    }
    layout->endLayout();

    const int lines_before = doc->lineCount();
    const_cast<QTextBlock&>(block).setLineCount(block.isVisible() ? layout->lineCount() : 0);
    if (doc->lineCount() != lines_before) {
        auto* self = const_cast<HangingIndentLayout*>(this);
        emit self->documentSizeChanged(documentSize());
    }
}

}  // namespace tarvilon
