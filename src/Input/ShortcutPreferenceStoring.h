#pragma once

#include "Domain/ProductShortcut.h"

namespace vantro {

// Keeps the dictation shortcut between runs.
class ShortcutPreferenceStoring {
public:
    virtual ~ShortcutPreferenceStoring() = default;
    // The stored shortcut, or the Fn shortcut when none can be read.
    virtual ProductShortcut loadShortcut() const = 0;
    // True when the shortcut was stored and read back unchanged.
    virtual bool saveShortcut(const ProductShortcut& shortcut) = 0;
};

} // namespace vantro
