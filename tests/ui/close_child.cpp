// The program's own start and end, with a script: start a run on the address in argv[1], close
// the window once the first page is under way.
#include <QString>
#include <QTimer>
#include <cstdio>

#include "activity_log.h"
#include "address_field.h"
#include "app.h"
#include "app_startup.h"

int main(int argc, char* argv[]) {
    if (argc < 2) return 2;
    const QString address = QString::fromLocal8Bit(argv[1]);
    tarvilon::CrawlSettings settings;
    settings.delay_seconds = 0.01;  // the time-out stays the program's own
    return tarvilon::run_app(argc, argv, settings, [&address](tarvilon::App& window) {
        window.url_entry->setText(address);
        window.start_run();
        auto* poll = new QTimer(&window);
        QObject::connect(poll, &QTimer::timeout, &window, [&window, poll] {
            for (const auto& line : window.log->lines()) {
                if (!line.text.startsWith("[1] ")) continue;
                poll->stop();
                std::printf("closing mid-run: %d\n", window.run_in_progress() ? 1 : 0);
                std::fflush(stdout);
                window.close();
                return;
            }
        });
        poll->start(10);
    });
}
