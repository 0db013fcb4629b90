#pragma once

#include <exception>
#include <utility>

namespace zx {

// The application's one handler: an Error's message is shown as it stands
// (it is translated already or is the server's own text), an Abort shows
// nothing, anything else shows what it says.
void ShowException(std::exception_ptr error);

// Runs work where Qt calls us (slots, events): no exception may cross Qt's
// event loop. False when it failed (and the failure was shown).
template <class Work>
bool Guarded(Work&& work)
{
    try {
        std::forward<Work>(work)();
        return true;
    } catch (...) {
        ShowException(std::current_exception());
        return false;
    }
}

} // namespace zx
