#pragma once

#include <QString>

namespace vantro {

// The partial transcript as the streaming client last reported it (never trimmed).
struct TranscriptSnapshot {
    QString partialText;

    friend bool operator==(const TranscriptSnapshot&, const TranscriptSnapshot&) = default;
};

} // namespace vantro
