// The program's start and end as main.cpp has them, with a script: start a run on the address
// in argv[1], close the window once the first page is under way.
#include <QApplication>
#include <QTimer>
#include <cstdio>

#include "activity_log.h"
#include "address_field.h"
#include "app.h"
#include "process_end.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc < 2) return 2;
    int code = 0;
    {
        tarvilon::CrawlSettings settings;
        settings.delay_seconds = 0.01;  // the time-out stays the program's own
        tarvilon::App window(settings);
        window.show();
        window.url_entry->setText(QString::fromLocal8Bit(argv[1]));
        window._start();
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (const auto& line : window.log->lines()) {
                if (!line.text.startsWith("[1] ")) continue;
                poll.stop();
                std::printf("closing mid-run: %d\n", window.run_in_progress() ? 1 : 0);
                std::fflush(stdout);
                window.close();
                return;
            }
        });
        poll.start(10);
        code = application.exec();
    }
    return tarvilon::end_process(code);
}
