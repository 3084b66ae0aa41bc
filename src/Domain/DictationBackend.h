#pragma once

namespace vantro {

// Which back end serves a dictation. Carried in the session; the engine never reads it.
enum class DictationBackend {
    vantroCloud,
    custom,
};

} // namespace vantro
