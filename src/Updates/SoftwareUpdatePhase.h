#pragma once

#include "Updates/SoftwareUpdateFailure.h"
#include "Updates/SoftwareUpdateItem.h"

namespace vantro {

// What the update window shows: a case, the offered item and, for two cases, a payload.
// `checking` is a required update the user retried: the updater is reading the feed again,
// and new dictation waits for what it finds.
struct SoftwareUpdatePhase {
    enum class Kind { available, downloading, ready, failed, installing, checking };

    static SoftwareUpdatePhase available(SoftwareUpdateItem item)
    {
        return { Kind::available, std::move(item) };
    }
    static SoftwareUpdatePhase downloading(SoftwareUpdateItem item, double progress)
    {
        return { Kind::downloading, std::move(item), progress };
    }
    static SoftwareUpdatePhase ready(SoftwareUpdateItem item) { return { Kind::ready, std::move(item) }; }
    static SoftwareUpdatePhase failed(SoftwareUpdateItem item, SoftwareUpdateFailure failure)
    {
        return { Kind::failed, std::move(item), 0.0, failure };
    }
    static SoftwareUpdatePhase installing(SoftwareUpdateItem item)
    {
        return { Kind::installing, std::move(item) };
    }
    static SoftwareUpdatePhase checking(SoftwareUpdateItem item)
    {
        return { Kind::checking, std::move(item) };
    }

    Kind kind = Kind::available;
    SoftwareUpdateItem item;
    double progress = 0.0; // downloading only, 0 to 1
    SoftwareUpdateFailure failure = SoftwareUpdateFailure::unavailable; // failed only

    friend bool operator==(const SoftwareUpdatePhase&, const SoftwareUpdatePhase&) = default;
};

} // namespace vantro
