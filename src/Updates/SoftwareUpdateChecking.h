#pragma once

#include "Updates/SoftwareUpdateUserDriving.h"

#include <functional>
#include <memory>

namespace vantro {

// The updater as the runtime uses it: started once, then asked for background checks whose
// results arrive later through the user driver.
class SoftwareUpdateChecking {
public:
    virtual ~SoftwareUpdateChecking() = default;

    // False when the updater cannot run (the reason is not reported).
    virtual bool start() = 0;
    virtual void checkInBackground() = 0;
};

// Asked by the updater before it relaunches the installed application: true when the relaunch
// must wait (the continuation then runs once dictation is idle).
using SoftwareUpdateRelaunchPostponing = std::function<bool(std::function<void()> continuation)>;

struct SoftwareUpdateConfiguration;

// Builds the updater for a valid configuration around the driver it reports to and the
// relaunch question.
using SoftwareUpdaterFactory
    = std::function<std::unique_ptr<SoftwareUpdateChecking>(const SoftwareUpdateConfiguration& configuration,
        SoftwareUpdateUserDriving& driver, SoftwareUpdateRelaunchPostponing postponeRelaunch)>;

} // namespace vantro
