#pragma once

#include <QPlainTextDocumentLayout>
#include <QString>

class QTextBlock;

namespace tarvilon {

// Where the continuation lines of a wrapped line begin: under the line's second word, so that
// "    ✗ [404] http://…" continues under "[404]" and "[12] http://…" under its address. The
// index is into `text`; 0 when there is no second word.
int hanging_point(const QString& text);

// The plain text layout with wrapped lines indented to their hanging point, so that a long
// line reads as one entry. The indent is at most a third of the width, so that a line with a
// wide first word still has room. Lines are laid out when first needed, as the plain layout
// does, and a line that its indent makes longer by a line tells the view its new size.
class HangingIndentLayout : public QPlainTextDocumentLayout {
    Q_OBJECT
  public:
    explicit HangingIndentLayout(QTextDocument* document);

    QRectF blockBoundingRect(const QTextBlock& block) const override;
    void documentChanged(int from, int chars_removed, int chars_added) override;

    // Lays out `block` now, unless it is laid out already.
    void lay_out_now(const QTextBlock& block) const;

  private:
    void lay_out(const QTextBlock& block) const;

    int _block_count = 1;  // as the plain layout last saw it
};

}  // namespace tarvilon
