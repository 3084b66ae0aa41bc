#pragma once

#include "Platform/Accessibility/AccessibilityDesktop.h"
#include "Support/Worker.h"
#include "support/EventLoop.h"

#include <chrono>
#include <functional>
#include <source_location>
#include <type_traits>
#include <utility>

namespace vantro::test {

// A desktop is asked only on the thread where it asks its own questions. These put a test's
// question there and turn this thread's event loop until the answer is back, so a desktop
// that lives on a thread of its own is read as the product reads it, and one that lives on
// this thread answers at the next turn.

// The answer of `question`, asked on `desktop`'s thread. On timeout, records a failure at the
// caller and throws TimedOut.
//
//     const int scouts = askDesktop(*desktop, [&] { return desktop->completedScouts(); });
template <typename Question>
std::invoke_result_t<Question> askDesktop(AccessibilityDesktop& desktop, Question question,
    std::chrono::milliseconds bound = defaultBound,
    std::source_location location = std::source_location::current())
{
    using Answer = std::invoke_result_t<Question>;
    return runUntilFinished(
        runPosted<Answer>([&desktop](std::function<void()> job) { desktop.post(std::move(job)); },
            std::function<Answer()>(std::move(question))),
        bound, location);
}

// Asks `condition` on `desktop`'s thread every few milliseconds until it holds, at most
// `bound`. On timeout, records a failure at the caller and returns false.
bool runUntilOnDesktop(AccessibilityDesktop& desktop, const std::function<bool()>& condition,
    std::chrono::milliseconds bound = defaultBound,
    std::source_location location = std::source_location::current());

} // namespace vantro::test
