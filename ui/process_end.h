#pragma once

namespace tarvilon {

// Workers of runs that have not yet finished, across all windows.
void worker_started();
void worker_finished();
int live_workers();

// The end of the program after its event loop has returned with `code`. With no worker left it
// returns `code` for an ordinary return from main. A worker still inside a transfer must not
// meet the library teardown of an ordinary exit, so then the process ends here at once.
int end_process(int code);

}  // namespace tarvilon
