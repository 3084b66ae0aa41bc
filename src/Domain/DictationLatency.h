#pragma once

#include <array>
#include <chrono>
#include <optional>
#include <string_view>

namespace vantro {

// The path from a dictation's final text to the text in the target, as steady-clock
// instants of its steps; one per dictation, kept in memory only (never the text). A step
// the dictation did not reach stays empty.
struct DictationLatency {
    using Instant = std::chrono::steady_clock::time_point;

    enum class Step {
        finalText, // the service's final text arrived
        textPrepared, // the dictionary was applied
        targetChecked, // the continuity check passed
        clipboardSet, // the text is ours to serve
        keystrokePosted, // the paste combination went to the X server
        textFetched, // the target fetched the text
        clipboardRestored, // the saved clipboard is back
    };
    static constexpr std::size_t stepCount = 7;
    static constexpr std::array<std::string_view, stepCount> stepNames { "finalText", "textPrepared",
        "targetChecked", "clipboardSet", "keystrokePosted", "textFetched", "clipboardRestored" };

    std::array<std::optional<Instant>, stepCount> at {};

    void mark(Step step, Instant when = std::chrono::steady_clock::now())
    {
        at[static_cast<std::size_t>(step)] = when;
    }
    void mark(Step step, std::optional<Instant> when)
    {
        if (when)
            mark(step, *when);
    }
    const std::optional<Instant>& operator[](Step step) const { return at[static_cast<std::size_t>(step)]; }

    // From the final text to `step`, when both were reached.
    std::optional<std::chrono::nanoseconds> sinceFinalText(Step step) const
    {
        const auto& start = (*this)[Step::finalText];
        const auto& end = (*this)[step];
        if (!start || !end)
            return std::nullopt;
        return *end - *start;
    }
};

} // namespace vantro
