#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace tarvilon {

// The window's current selection: the text most recently selected in one of the watched
// widgets, for as long as that widget keeps it selected. Copy reads this rather than the
// focused widget's own selection.
class WindowSelection : public QObject {
    Q_OBJECT
  public:
    explicit WindowSelection(QObject* parent = nullptr);

    void watch(QLineEdit* field);
    void watch(QPlainTextEdit* view);

    // Empty when nothing is selected any more.
    QString text() const;

  private:
    QPointer<QWidget> _latest;
};

}  // namespace tarvilon
