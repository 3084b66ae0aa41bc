#pragma once

#include <QString>

#include <optional>

namespace vantro {

// Which indicator and colour the HUD uses.
enum class OverlayVisualState {
    starting,
    listening,
    finalizing,
    organizing,
    inserting,
    cancelled,
    completed,
    resultFallback,
    failed,
    unavailable,
};

// What the HUD shows for one dictation state.
struct OverlayPresentation {
    QString title;
    QString detail;
    // Label of the action pill; empty when the state has no action.
    QString actionLabel;
    OverlayVisualState visualState = OverlayVisualState::completed;
    // True only for the completed state: the text was written.
    bool claimsInsertionCompleted = false;
    // Accessible label of the cancel button; absent when the state cannot be cancelled.
    std::optional<QString> cancellationAccessibilityLabel;

    friend bool operator==(const OverlayPresentation&, const OverlayPresentation&) = default;
};

} // namespace vantro
