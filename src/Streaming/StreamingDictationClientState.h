#pragma once

namespace vantro {

// Where one cloud dictation's client stands. `ended` is final.
enum class StreamingDictationClientState {
    idle,
    starting,
    streaming,
    finishing,
    ended,
};

} // namespace vantro
