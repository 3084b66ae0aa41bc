#pragma once

namespace vantro {

// What the shortcut editor sheet is doing.
enum class ProductShortcutEditorState {
    // The shortcut in force is shown; nothing is being recorded.
    current,
    // Waiting for the user to press a shortcut.
    waiting,
    // A valid candidate was recorded and may be saved.
    captured,
    // Saving the candidate failed: the combination is taken.
    conflict,
    // The last key press was rejected, or registering the candidate was not possible.
    unavailable,
    // The candidate is the right Option key, or its registration was refused as unsupported.
    unsupported,
    // Storing the candidate failed; saving may be tried again.
    saveFailed,
};

} // namespace vantro
