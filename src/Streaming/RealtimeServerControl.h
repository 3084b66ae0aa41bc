#pragma once

#include "Domain/RealtimeFallbackReason.h"
#include "Domain/RealtimeFinalResultMode.h"
#include "Streaming/RealtimeFailureCode.h"

#include <QString>
#include <QUuid>

#include <iosfwd>
#include <variant>

namespace vantro {

// A control message the server sends, as RealtimeProtocolCodec decodes it.
struct RealtimeServerControl {
    struct Started {
        QUuid requestId;
        friend bool operator==(const Started&, const Started&) = default;
    };
    struct Partial {
        QString text;
        friend bool operator==(const Partial&, const Partial&) = default;
    };
    // A final transcript without a result mode (the answer in dictation mode).
    struct Final {
        QString text;
        friend bool operator==(const Final&, const Final&) = default;
    };
    // A final transcript in result mode smart or verbatim (never verbatimFallback).
    struct FinalResult {
        QString text;
        RealtimeFinalResultMode mode = RealtimeFinalResultMode::verbatim;
        friend bool operator==(const FinalResult&, const FinalResult&) = default;
    };
    // The server sent result mode "verbatim_fallback".
    struct FinalFallback {
        QString text;
        RealtimeFallbackReason reason = RealtimeFallbackReason::textOptimizationFailed;
        friend bool operator==(const FinalFallback&, const FinalFallback&) = default;
    };
    struct Failed {
        RealtimeFailureCode code = RealtimeFailureCode::protocolError;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct Organizing {
        friend bool operator==(const Organizing&, const Organizing&) = default;
    };
    struct Ended {
        friend bool operator==(const Ended&, const Ended&) = default;
    };

    std::variant<Started, Partial, Final, FinalResult, FinalFallback, Failed, Organizing, Ended> value;

    template <typename Case> bool is() const { return std::holds_alternative<Case>(value); }
    template <typename Case> const Case* getIf() const { return std::get_if<Case>(&value); }

    friend bool operator==(const RealtimeServerControl&, const RealtimeServerControl&) = default;
};

// The case name only: transcript text is never printed.
void PrintTo(const RealtimeServerControl& control, std::ostream* out);

} // namespace vantro
