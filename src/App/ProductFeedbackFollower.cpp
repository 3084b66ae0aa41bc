/*
 * Turns each call of synchronize() into at most one call per window by comparing what should be
 * shown now with the snapshot last handed over. The owner may therefore call it after any change,
 * however small.
 */
#include "App/ProductFeedbackFollower.h"

#include "App/ProductionDictationRuntime.h"
#include "UI/DictationOverlayPresenting.h"

namespace vantro {

ProductFeedbackFollower::ProductFeedbackFollower(std::shared_ptr<DictationOverlayPresenting> overlay,
    std::shared_ptr<ResultFallbackPresenting> fallback, Actions actions)
    : m_overlay(std::move(overlay))
    , m_fallback(std::move(fallback))
    , m_actions(std::move(actions))
{
}

void ProductFeedbackFollower::synchronize(
    const ProductionDictationRuntime& dictation, VantroLanguage language)
{
    if (m_overlay)
        synchronizeOverlay(dictation, language);
    if (m_fallback)
        synchronizeFallback(dictation.state(), language);
}

void ProductFeedbackFollower::synchronizeOverlay(
    const ProductionDictationRuntime& dictation, VantroLanguage language)
{
    const AppCoordinator& engine = dictation.coordinator();
    // The voice test text has three cases: nullopt when no voice test is reported, an empty string
    // when one is but has no result text, otherwise the result.
    HUDSnapshot snapshot { dictation.state(), dictation.shortcut(), engine.audioLevel(),
        engine.completionTextOptimizationFallbackReason().has_value(), language,
        engine.reportsVoiceTest() ? std::optional<QString>(engine.voiceTestResultText().value_or(QString()))
                                  : std::nullopt };
    if (m_lastHUDSnapshot && *m_lastHUDSnapshot == snapshot)
        return;
    m_overlay->update(snapshot.state, snapshot.shortcut, snapshot.audioLevel, snapshot.usedVerbatimFallback,
        snapshot.language, snapshot.voiceTestText);
    m_lastHUDSnapshot = std::move(snapshot);
}

void ProductFeedbackFollower::synchronizeFallback(const DictationState& state, VantroLanguage language)
{
    if (state.kind() != DictationState::Kind::resultFallback) {
        // Forgetting the presented text lets the same text be shown again when a later fallback
        // offers it; hide() is called on each such pass, even with nothing shown.
        m_presentedFallback.reset();
        m_fallback->hide();
        return;
    }
    FallbackSnapshot shown { state.text(), language };
    if (m_presentedFallback == shown)
        return;
    m_presentedFallback = shown;
    m_fallback->show(shown.text, shown.language, m_actions.retry, m_actions.close);
}

} // namespace vantro
