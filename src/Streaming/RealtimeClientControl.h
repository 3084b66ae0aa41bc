#pragma once

#include "Domain/RealtimeSessionMode.h"
#include "TextOptimization/TextOptimizationPrompt.h"

#include <optional>
#include <variant>

namespace vantro {

// A control message the client sends; encoded by RealtimeProtocolCodec, never decoded.
struct RealtimeClientControl {
    // Opens the dictation; a smart dictation carries the refinement prompt.
    struct Start {
        RealtimeSessionMode mode = RealtimeSessionMode::verbatim;
        std::optional<TextOptimizationPrompt> prompt;
        friend bool operator==(const Start&, const Start&) = default;
    };
    // No more audio follows; the client now waits for the final result.
    struct Finish {
        friend bool operator==(const Finish&, const Finish&) = default;
    };
    // The client abandons the dictation.
    struct Cancel {
        friend bool operator==(const Cancel&, const Cancel&) = default;
    };

    std::variant<Start, Finish, Cancel> value;

    static RealtimeClientControl start(RealtimeSessionMode mode, std::optional<TextOptimizationPrompt> prompt)
    {
        return { Start { mode, std::move(prompt) } };
    }
    static RealtimeClientControl finish() { return { Finish {} }; }
    static RealtimeClientControl cancel() { return { Cancel {} }; }

    friend bool operator==(const RealtimeClientControl&, const RealtimeClientControl&) = default;
};

} // namespace vantro
