#pragma once

#include "Updates/SoftwareUpdateChecking.h"

#include <memory>

namespace vantro {

// The coordinator's Retry needs the updater, which needs the user driver, which needs the
// coordinator: the relay is made first, handed to the coordinator's retry, and pointed at the
// updater once it exists. It does nothing while it points at none (or at one that is gone).
class SoftwareUpdateCheckRelay {
public:
    void pointAt(std::weak_ptr<SoftwareUpdateChecking> checker) { m_checker = std::move(checker); }

    void checkInBackground() const
    {
        if (const std::shared_ptr<SoftwareUpdateChecking> checker = m_checker.lock())
            checker->checkInBackground();
    }

private:
    std::weak_ptr<SoftwareUpdateChecking> m_checker;
};

} // namespace vantro
