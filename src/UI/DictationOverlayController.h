#pragma once

#include "Domain/DictationClock.h"
#include "Support/Task.h"
#include "UI/DictationOverlayPresenting.h"
#include "UI/VantroHUDModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>

namespace vantro {

class FocusedScreenLocating;
class OverlayPanel;
class ReduceMotionSource;
struct OverlayPresentation;

// Owns the HUD panel: decides from each engine state whether the panel is shown, kept, hidden
// or dismissed after a short delay, and carries out the cancellation asked with the HUD's
// cancel button. The panel never takes the keyboard focus. Main thread only.
class DictationOverlayController final : public QObject, public DictationOverlayPresenting {
    Q_OBJECT

public:
    // What cancelling means: true when the engine was cancelled.
    using CancellationHandler = std::function<QCoro::Task<bool>()>;

    static constexpr int bottomOffset = 52;

    DictationOverlayController(OverlayPanel& panel, DictationClock& completionClock,
        Clock::Duration completionDisplayDuration, FocusedScreenLocating& screens, ReduceMotionSource& motion,
        CancellationHandler cancellationHandler = {}, QObject* parent = nullptr);
    ~DictationOverlayController() override;

    void setCancellationHandler(CancellationHandler handler);

    void update(const DictationState& state, const ProductShortcut& shortcut,
        std::optional<double> audioLevel, bool usedVerbatimFallback, VantroLanguage language,
        const std::optional<QString>& voiceTestText = std::nullopt) override;

    // Puts a presentation on screen, creating the content when the panel is empty.
    void show(const OverlayPresentation& presentation, std::optional<double> audioLevel);

    // Starts carrying out a cancellation; false (and nothing changes) unless the engine is in a
    // cancellable state and no request or cancellation feedback is under way.
    bool requestCancellation();

    // Where the panel goes on a screen: centred, `bottomOffset` above the bottom of the
    // available geometry.
    static QPoint panelOrigin(const QRect& availableGeometry, QSize panelSize);

    // For tests and the runtime.
    VantroHUDModel* hudModel() const { return m_hudModel; }
    const DictationState& currentState() const { return m_currentState; }
    bool isCancellationFeedbackVisible() const { return m_cancellationFeedbackVisible; }
    bool isCancellationRequestInFlight() const { return m_cancellationRequestInFlight; }
    bool hasPendingDismissal() const { return m_dismissalTask.isValid(); }

private:
    void hidePanel();
    void scheduleDismissal();
    void cancelDismissal();
    void invalidateCancellationRequest();

    OverlayPanel& m_panel;
    DictationClock& m_dismissalClock;
    Clock::Duration m_transientDisplayDuration;
    FocusedScreenLocating& m_screens;
    ReduceMotionSource& m_motion;
    Task<> m_dismissalTask;
    QPointer<VantroHUDModel> m_hudModel;
    DictationState m_currentState;
    VantroLanguage m_currentLanguage = VantroLanguage::simplifiedChinese;
    // The HUD of the current state was shown for its display duration and has gone.
    bool m_transientDismissed = false;
    bool m_cancellationFeedbackVisible = false;
    bool m_cancellationRequestInFlight = false;
    quint64 m_cancellationRequestGeneration = 0;
    std::optional<DictationState> m_cancellationRequestState;
    Task<> m_cancellationTask;
    CancellationHandler m_cancellationHandler;
};

} // namespace vantro
