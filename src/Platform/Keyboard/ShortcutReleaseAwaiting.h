#pragma once

#include <QCoro/QCoroTask>

#include <chrono>

namespace vantro {

// Whether the keys of the armed dictation shortcut are up. While the key of an ordinary
// combination is down its key grab holds the keyboard, and every key event (synthetic ones
// included) goes to this application instead of the window in front: keys meant for another
// application wait for this. Main thread.
class ShortcutReleaseAwaiting {
public:
    virtual ~ShortcutReleaseAwaiting() = default;
    // True once none of the shortcut's keys is down (at once when none is); false when some
    // are still held after `bound`.
    virtual QCoro::Task<bool> released(std::chrono::milliseconds bound) = 0;
};

} // namespace vantro
