/*
 * Carries the final text of a recognition session with two optional details about how it was
 * reached; equality compares all three fields.
 */
#pragma once

#include "Domain/RealtimeFallbackReason.h"
#include "Domain/RealtimeFinalResultMode.h"

#include <QString>
#include <optional>

namespace vantro {

// The outcome of DictationStreamingServing::finishResult().
struct DictationStreamingResult {
    QString text;
    std::optional<RealtimeFinalResultMode> mode;
    std::optional<RealtimeFallbackReason> fallbackReason;

    friend bool operator==(const DictationStreamingResult&, const DictationStreamingResult&) = default;
};

} // namespace vantro
