// The program's own start and end, with a script: once the window is up, click the publisher's
// web and mail addresses (on a desktop that has nothing to open them with), print one warning
// of the program's own, and end.
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include "app.h"
#include "app_startup.h"

namespace {

void click(QWidget* widget) {
    const QPointF at(2, 2);
    QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

}  // namespace

int main(int argc, char* argv[]) {
    return tarvilon::run_app(argc, argv, {}, [](tarvilon::App& window) {
        QTimer::singleShot(200, &window, [&window] {
            click(window.site_h_lbl);
            click(window.mail_lbl);
            qWarning("a warning the program did not silence");
            window.close();
        });
    });
}
