/*
 * Remembers which watched widget last had text selected and reads that widget's selection when
 * asked.
 */
#include "window_selection.h"

#include <QChar>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextCursor>

namespace tarvilon {

WindowSelection::WindowSelection(QObject* parent) : QObject(parent) {}

void WindowSelection::watch(QLineEdit* field) {
    connect(field, &QLineEdit::selectionChanged, this, [this, field] {
        // Clearing a selection leaves `_latest` alone, so text() then returns an empty string
        // rather than an older selection from another widget.
        if (field->hasSelectedText()) _latest = field;
    });
}

void WindowSelection::watch(QPlainTextEdit* view) {
    connect(view, &QPlainTextEdit::selectionChanged, this, [this, view] {
        if (view->textCursor().hasSelection()) _latest = view;
    });
}

// The text is read at call time, not stored. A null `_latest` fails both casts and gives an empty
// string.
QString WindowSelection::text() const {
    if (auto* field = qobject_cast<QLineEdit*>(_latest.data())) return field->selectedText();
    if (auto* view = qobject_cast<QPlainTextEdit*>(_latest.data())) {
        // A text cursor marks line ends inside a selection with Unicode separators.
        QString text = view->textCursor().selectedText();
        text.replace(QChar::ParagraphSeparator, u'\n');
        text.replace(QChar::LineSeparator, u'\n');
        return text;
    }
    return {};
}

}  // namespace tarvilon
