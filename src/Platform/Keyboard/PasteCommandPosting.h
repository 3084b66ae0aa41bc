#pragma once

#include "Platform/Keyboard/PasteChord.h"

namespace vantro {

// Types the paste combination into whatever has the keyboard focus. Main thread only.
class PasteCommandPosting {
public:
    virtual ~PasteCommandPosting() = default;
    // True when the press and the release were both sent.
    virtual bool post(PasteChord chord) = 0;
};

} // namespace vantro
