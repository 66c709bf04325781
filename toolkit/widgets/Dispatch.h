#pragma once
// The one handler dispatcher: every event handler of every form and control runs through Dispatch,
// which calls it and hands whatever escapes it to the current application object (Application.h:
// the error box), so no exception ever crosses Qt's event loop. A header of its own, so that forms
// and controls need not know the application object, nor it them.

#include <utility>

namespace tk {

// Hands the exception in flight to the current application object (or to qCritical when there is
// none). Used by Dispatch; never throws.
void ReportHandlerException() noexcept;

// Runs `handler` and reports whatever it throws. The only way event handlers are called.
template <class Handler> void Dispatch(Handler&& handler) noexcept {
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        ReportHandlerException();
    }
}

} // namespace tk
