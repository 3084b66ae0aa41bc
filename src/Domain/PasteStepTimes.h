#pragma once

#include <chrono>
#include <optional>

namespace vantro {

// When one insertion passed each of its steps (steady clock, in memory only). A step the
// insertion never reached stays empty.
struct PasteStepTimes {
    using Instant = std::chrono::steady_clock::time_point;

    std::optional<Instant> targetChecked; // the continuity check passed
    std::optional<Instant> clipboardSet; // the text is ours to serve
    std::optional<Instant> fieldLooked; // the last look at the field answered, right before the keys
    std::optional<Instant> keystrokePosted; // the paste combination went to the X server
    std::optional<Instant> textFetched; // the target asked for the text and got it
    std::optional<Instant> clipboardRestored; // the saved clipboard is back
};

} // namespace vantro
