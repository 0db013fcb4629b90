#pragma once

#include <QString>

namespace zx {

class TJTransport;

// What a connection shows while a batch runs on the user-interface thread:
// the busy cursor with the application's windows disabled, and the wait window
// with the elapsed time and "Отмена". The connection stays headless and only
// calls this interface; the widgets live above core. Worker threads' copies of
// a connection have none.
class TExecUi {
public:
    virtual ~TExecUi() = default;

    // Busy cursor on/off; while on, the application's windows are disabled.
    virtual void setBusy(bool busy) = 0;

    // The wait window: shown once per batch after the delay, updated on every
    // wait step (about every 10 ms) with the seconds since the batch started;
    // the implementation lets the application process its pending events here.
    // timeoutSec is the batch's time-out (0 = none), for the progress bar.
    virtual void showWait(TJTransport* connection, int timeoutSec) = 0;
    virtual void updateWait(double elapsedSec) = 0;
    virtual void closeWait() = 0;
};

// The cancel code the wait window's "Отмена" sets on its connection.
constexpr int kCancelByUser = 6;

} // namespace zx
