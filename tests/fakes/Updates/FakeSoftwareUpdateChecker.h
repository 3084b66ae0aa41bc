#pragma once

#include "Updates/SoftwareUpdateChecking.h"

namespace vantro {

// Counts the update runtime's calls; `starts` says whether starting succeeds.
struct FakeSoftwareUpdateChecker final : SoftwareUpdateChecking {
    bool starts = true;
    int startCalls = 0;
    int checks = 0;
    bool start() override
    {
        ++startCalls;
        return starts;
    }
    void checkInBackground() override { ++checks; }
};

} // namespace vantro
