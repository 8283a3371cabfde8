/*
 * Keeps the window in an inner block, so it is destroyed while the application object still exists
 * and before end_process looks at the worker count.
 */
#include "app_startup.h"

#include <QApplication>

#include "app.h"
#include "process_end.h"
#include "toolkit_messages.h"

namespace tarvilon {

int run_app(int& argc, char* argv[], CrawlSettings settings,
            const std::function<void(App&)>& script) {
    silence_toolkit_noise();
    QApplication application(argc, argv);
    int code = 0;
    {
        App window(settings);
        window.show();
        if (script) script(window);
        code = application.exec();
    }
    return end_process(code);
}

}  // namespace tarvilon
