#pragma once

#include "Input/FunctionKeyMonitoring.h"

namespace vantro {

// The shortcut monitor of a build without a service configuration: registration always
// fails as unavailable and the handler is neither kept nor called.
class ProductUnavailableHotkeyMonitor final : public FunctionKeyMonitoring {
public:
    ShortcutRegistrationResult start(const ProductShortcut&, Handler) override
    {
        return ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unavailable);
    }
    void stop() override { }
};

} // namespace vantro
