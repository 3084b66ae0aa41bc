#pragma once

#include "Platform/Keyboard/ShortcutReleaseAwaiting.h"
#include "support/Gate.h"

#include <QList>

namespace vantro {

// The shortcut's keys: up at once unless a test closes `gate` (the keys held); a wait held
// there answers `answer` when let through, as a wait that saw the keys come up (true) or ran
// out of time with them still down (false).
class FakeShortcutRelease final : public ShortcutReleaseAwaiting {
public:
    FakeShortcutRelease() { gate.open(); }

    QCoro::Task<bool> released(std::chrono::milliseconds bound, std::stop_token token = {}) override
    {
        bounds.append(bound);
        co_await gate.wait(token);
        ++answered;
        co_return answer;
    }

    test::Gate gate;
    bool answer = true;
    QList<std::chrono::milliseconds> bounds;
    // Waits that have ended.
    int answered = 0;
};

} // namespace vantro
