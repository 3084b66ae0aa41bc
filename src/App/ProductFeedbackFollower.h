#pragma once

#include "Domain/DictationState.h"
#include "Domain/ProductShortcut.h"
#include "Support/VantroLanguage.h"
#include "UI/ResultFallbackPresenting.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class DictationOverlayPresenting;
class ProductionDictationRuntime;

// Keeps the two windows that follow a dictation in step with the engine: the HUD is told each
// change of what it shows once, and the result-fallback window is shown once for each text it
// offers and hidden whenever the engine offers none. Either window may be absent. Main thread only.
class ProductFeedbackFollower {
public:
    struct Actions {
        // The fallback window's retry button.
        ResultFallbackPresenting::RetryOperation retry;
        // The fallback window was closed.
        std::function<void()> close;
    };

    ProductFeedbackFollower(std::shared_ptr<DictationOverlayPresenting> overlay,
        std::shared_ptr<ResultFallbackPresenting> fallback, Actions actions);

    // Shows what `dictation` publishes now, in `language`.
    void synchronize(const ProductionDictationRuntime& dictation, VantroLanguage language);

private:
    struct HUDSnapshot {
        DictationState state;
        ProductShortcut shortcut;
        std::optional<double> audioLevel;
        bool usedVerbatimFallback = false;
        VantroLanguage language = VantroLanguage::simplifiedChinese;
        std::optional<QString> voiceTestText;
        friend bool operator==(const HUDSnapshot&, const HUDSnapshot&) = default;
    };
    struct FallbackSnapshot {
        QString text;
        VantroLanguage language = VantroLanguage::simplifiedChinese;
        friend bool operator==(const FallbackSnapshot&, const FallbackSnapshot&) = default;
    };

    void synchronizeOverlay(const ProductionDictationRuntime& dictation, VantroLanguage language);
    void synchronizeFallback(const DictationState& state, VantroLanguage language);

    std::shared_ptr<DictationOverlayPresenting> m_overlay;
    std::shared_ptr<ResultFallbackPresenting> m_fallback;
    Actions m_actions;
    std::optional<HUDSnapshot> m_lastHUDSnapshot;
    std::optional<FallbackSnapshot> m_presentedFallback;
};

} // namespace vantro
