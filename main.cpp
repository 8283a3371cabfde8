#include <QApplication>

#include "app.h"
#include "process_end.h"
#include "toolkit_messages.h"

int main(int argc, char* argv[]) {
    tarvilon::silence_toolkit_noise();
    QApplication application(argc, argv);
    int code = 0;
    {
        tarvilon::App window;
        window.show();
        code = application.exec();
    }
    return tarvilon::end_process(code);
}
