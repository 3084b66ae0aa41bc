#pragma once

#include "Permissions/ProductSetupState.h"

#include <ostream>

namespace vantro {

// The prerequisites of dictation as the permission service last read them.
struct ProductPermissionSnapshot {
    ProductSetupState microphone = ProductSetupState::needsSetup;
    ProductSetupState accessibility = ProductSetupState::needsSetup;
    // The dictation shortcut can be registered.
    ProductSetupState hotkey = ProductSetupState::needsSetup;
    // The onboarding voice test has been completed.
    ProductSetupState voiceTest = ProductSetupState::needsSetup;
    // False when the desktop session cannot offer accessibility at all (a Wayland session
    // without an X server): no grant helps, and the repair texts say so.
    bool accessibilitySessionSupported = true;

    // All four prerequisites are ready.
    bool isFullyReady() const
    {
        return microphone == ProductSetupState::ready && accessibility == ProductSetupState::ready
            && hotkey == ProductSetupState::ready && voiceTest == ProductSetupState::ready;
    }
    // Microphone, accessibility and shortcut are ready: what a shortcut press needs.
    bool allowsDictation() const
    {
        return microphone == ProductSetupState::ready && accessibility == ProductSetupState::ready
            && hotkey == ProductSetupState::ready;
    }

    friend bool operator==(const ProductPermissionSnapshot&, const ProductPermissionSnapshot&) = default;
    friend std::ostream& operator<<(std::ostream& stream, const ProductPermissionSnapshot& snapshot)
    {
        const auto name = [](ProductSetupState state) {
            return state == ProductSetupState::ready ? "ready" : "needsSetup";
        };
        return stream << "{microphone: " << name(snapshot.microphone)
                      << ", accessibility: " << name(snapshot.accessibility)
                      << ", hotkey: " << name(snapshot.hotkey) << ", voiceTest: " << name(snapshot.voiceTest)
                      << (snapshot.accessibilitySessionSupported ? "" : ", unsupported session") << '}';
    }
    friend void PrintTo(const ProductPermissionSnapshot& snapshot, std::ostream* stream)
    {
        *stream << snapshot;
    }
};

} // namespace vantro
