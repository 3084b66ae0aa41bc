/*
 * Defines the closed set of failure codes and the conversions between them and their wire texts.
 */
#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vantro {

// The codes of a "session.failed" server message.
enum class RealtimeFailureCode {
    // The order of the cases matters: the text table in RealtimeFailureCode.cpp lists its entries
    // in this same order. A new case needs an entry there, one in allRealtimeFailureCodes and a
    // branch in RealtimeDictationError::fromServerFailure.
    authRequired,
    sessionReplaced,
    sessionExpired,
    accountDisabled,
    tooManyRequests,
    billingQuotaExhausted,
    protocolError,
    audioLimitExceeded,
    upstreamUnavailable,
    finalTimeout,
};

// Every case, in declaration order.
inline constexpr std::array allRealtimeFailureCodes {
    RealtimeFailureCode::authRequired,
    RealtimeFailureCode::sessionReplaced,
    RealtimeFailureCode::sessionExpired,
    RealtimeFailureCode::accountDisabled,
    RealtimeFailureCode::tooManyRequests,
    RealtimeFailureCode::billingQuotaExhausted,
    RealtimeFailureCode::protocolError,
    RealtimeFailureCode::audioLimitExceeded,
    RealtimeFailureCode::upstreamUnavailable,
    RealtimeFailureCode::finalTimeout,
};

QString rawValue(RealtimeFailureCode code);
// Exact, case-sensitive match or nothing.
std::optional<RealtimeFailureCode> realtimeFailureCodeFromRawValue(QStringView raw);

} // namespace vantro
