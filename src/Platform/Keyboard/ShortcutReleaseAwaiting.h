#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <stop_token>

namespace vantro {

// Whether the keys of the armed dictation shortcut are up. While the key of an ordinary
// combination is down its key grab holds the keyboard, and every key event (synthetic ones
// included) goes to this application instead of the window in front: keys meant for another
// application wait for this. Main thread.
class ShortcutReleaseAwaiting {
public:
    virtual ~ShortcutReleaseAwaiting() = default;
    // True once none of the shortcut's keys is down (at once when none is); false when some
    // are still held after `bound`. Throws CancellationError at once when `token` stops first.
    virtual QCoro::Task<bool> released(std::chrono::milliseconds bound, std::stop_token token = {}) = 0;
};

} // namespace vantro
