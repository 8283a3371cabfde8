#pragma once

#include <functional>

#include "http/crawl_settings.h"

namespace tarvilon {

class App;

// The program from start to end: Qt's noise kept off standard error before the application
// object exists, the window shown, the event loop, and the end of the process. Returns what
// main returns.
//
// The program passes nothing else. Tests that run the program's own start pass shorter crawl
// limits and a `script` that drives the window once it is shown.
int run_app(int& argc, char* argv[], CrawlSettings settings = {},
            const std::function<void(App&)>& script = {});

}  // namespace tarvilon
