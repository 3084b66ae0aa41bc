#pragma once

#include "Support/VantroLanguage.h"
#include "Updates/SoftwareUpdatePhase.h"

#include <optional>

namespace vantro {

// Where the update runtime shows the coordinator's phase: the update window in production.
class SoftwareUpdatePresenting {
public:
    virtual ~SoftwareUpdatePresenting() = default;

    // Shows `phase`, or hides the window when it is absent.
    virtual void present(const std::optional<SoftwareUpdatePhase>& phase) = 0;
    virtual void refreshLanguage(VantroLanguage language) = 0;
    // Brings the shown phase forward again, without taking the focus from the user's field:
    // the answer to a shortcut press the update refused.
    virtual void requestAttention() = 0;
};

} // namespace vantro
