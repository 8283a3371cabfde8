#include <QApplication>

#include "app.h"
#include "process_end.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    int code = 0;
    {
        tarvilon::App window;
        window.show();
        code = application.exec();
    }
    return tarvilon::end_process(code);
}
