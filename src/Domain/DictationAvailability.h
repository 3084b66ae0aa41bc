#pragma once

namespace vantro {

// Why dictation cannot run at the moment.
enum class DictationAvailability {
    authenticationRequired,
    sessionReplaced,
    sessionExpired,
    accountDisabled,
    prerequisitesMissing,
};

const char* debugName(DictationAvailability availability);

} // namespace vantro
