#pragma once

namespace vantro {

// The key combination that pastes: Control+V, or Control+Shift+V in terminals (where
// Control+V is a control character for the program inside).
enum class PasteChord {
    controlV,
    controlShiftV,
};

} // namespace vantro
