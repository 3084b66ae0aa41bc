/*
 * Drives the HUD panel from dictation states, and runs two asynchronous flows beside them: a timed
 * dismissal and a user's cancellation request. update() filters out announcements that must not
 * disturb the HUD, then shows or hides it; completed and failed states also start the dismissal. A
 * granted cancellation replaces the HUD with feedback that goes through the same dismissal. Both
 * coroutines hold a guarded pointer to the controller and check it after waiting, and a generation
 * counter discards answers to requests that have been given up.
 */
#include "UI/DictationOverlayController.h"

#include "Platform/Appearance/ReduceMotionSource.h"
#include "Platform/Display/FocusedScreenLocating.h"
#include "Product/ProductPresentation.h"
#include "Support/CancellationError.h"
#include "Support/Spawn.h"
#include "UI/DictationOverlayView.h"
#include "UI/OverlayPanel.h"
#include "UI/VantroHUDContainerView.h"
#include "UI/VantroHUDModel.h"

#include <QCoreApplication>

namespace vantro {

namespace {

// Stands in for a missing handler: answering false ends a request without any feedback.
QCoro::Task<bool> refuseCancellation()
{
    co_return false;
}

// Position of a cancellable state in the order of one dictation; none for the others.
std::optional<int> cancellableRank(const DictationState& state)
{
    switch (state.kind()) {
    case DictationState::Kind::starting:
        return 0;
    case DictationState::Kind::listening:
        return 1;
    case DictationState::Kind::finalizing:
        return 2;
    case DictationState::Kind::organizing:
        return 3;
    // Inserting has no rank either, so requestCancellation() refuses once the text is being
    // written.
    default:
        return std::nullopt;
    }
}

} // namespace

DictationOverlayController::DictationOverlayController(OverlayPanel& panel, DictationClock& completionClock,
    Clock::Duration completionDisplayDuration, FocusedScreenLocating& screens, ReduceMotionSource& motion,
    CancellationHandler cancellationHandler, QObject* parent)
    : QObject(parent)
    , m_panel(panel)
    , m_dismissalClock(completionClock)
    , m_transientDisplayDuration(completionDisplayDuration)
    , m_screens(screens)
    , m_motion(motion)
{
    // Goes through the setter so that an empty handler gets its fallback here as well.
    setCancellationHandler(std::move(cancellationHandler));
    // A cancelled dismissal ends when the event loop resumes its sleep. After the application's
    // loop has ended (quitting) nothing would, and the sleeping frame would never be freed: it
    // is cancelled then and its resumption delivered at once, while the clock still exists.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        connect(application, &QCoreApplication::aboutToQuit, this, [this] {
            if (!m_dismissalTask.isValid() || m_dismissalTask.isFinished())
                return;
            cancelDismissal();
            // Only queued calls are delivered, not every kind of posted event.
            QCoreApplication::sendPostedEvents(QCoreApplication::instance(), QEvent::MetaCall);
        });
    }
}

DictationOverlayController::~DictationOverlayController()
{
    m_dismissalTask.cancel();
    m_cancellationTask.cancel();
}

void DictationOverlayController::setCancellationHandler(CancellationHandler handler)
{
    m_cancellationHandler = handler ? std::move(handler) : CancellationHandler(refuseCancellation);
}

// Available geometry at (0, 0) of 1920 × 1040 and a 360 × 80 panel give x = 960 - 180 = 780 and y
// = 1040 - 52 - 80 = 908. Adding the geometry's own origin keeps this right on a screen that does
// not start at (0, 0).
QPoint DictationOverlayController::panelOrigin(const QRect& availableGeometry, QSize panelSize)
{
    const int x = availableGeometry.x() + availableGeometry.width() / 2 - panelSize.width() / 2;
    const int y = availableGeometry.y() + availableGeometry.height() - bottomOffset - panelSize.height();
    return { x, y };
}

void DictationOverlayController::show(
    const OverlayPresentation& presentation, std::optional<double> audioLevel)
{
    // An existing model is updated in place, so a change of state or level does not rebuild the
    // hosted content.
    if (m_hudModel != nullptr) {
        m_hudModel->setPresentation(presentation);
        m_hudModel->setAudioLevel(audioLevel);
    } else {
        auto* model = new VantroHUDModel(presentation, audioLevel);
        // The content's callbacks go through a guarded pointer, so a call after the controller has
        // gone does nothing.
        QPointer<DictationOverlayController> self(this);
        auto content = std::make_unique<VantroHUDContainerView>(
            model,
            [self] {
                if (self != nullptr)
                    self->requestCancellation();
            },
            [self] { return self != nullptr && self->m_motion.reducesMotion(); });
        // The model lives exactly as long as the hosted content.
        model->setParent(content.get());
        m_hudModel = model;
        m_panel.setContent(std::move(content));
    }
    m_panel.setContentSize(DictationOverlayView::cardSize);
    // Looked up on every show, so the panel follows the focused screen; when none is found it
    // keeps its last origin.
    if (const std::optional<QRect> screen = m_screens.availableGeometry())
        m_panel.setFrameOrigin(panelOrigin(*screen, DictationOverlayView::cardSize));
    if (!m_panel.isPanelVisible())
        m_panel.orderFrontRegardless();
}

void DictationOverlayController::hidePanel()
{
    // Giving up the request first means that a late answer cannot bring back the panel being
    // emptied here.
    invalidateCancellationRequest();
    m_cancellationFeedbackVisible = false;
    m_panel.orderOut();
    m_panel.setContent(nullptr);
    // Cleared explicitly, so the next show() builds new content whether or not the old model has
    // been destroyed yet.
    m_hudModel = nullptr;
}

void DictationOverlayController::update(const DictationState& state, const ProductShortcut& shortcut,
    std::optional<double> audioLevel, bool usedVerbatimFallback, VantroLanguage language,
    const std::optional<QString>& voiceTestText)
{
    // A step back in the order of a dictation means a new one began: the old request must
    // not touch the HUD any more.
    if (m_cancellationRequestInFlight && m_cancellationRequestState) {
        // A request made while organizing (3) is dropped when listening (1) arrives, whereas going
        // from finalizing (2) to organizing (3) keeps it. States without a rank leave the request
        // alone.
        const std::optional<int> requested = cancellableRank(*m_cancellationRequestState);
        const std::optional<int> now = cancellableRank(state);
        if (requested && now && *now < *requested)
            invalidateCancellationRequest();
    }
    // Both comparisons need the previous values, so they come before the members are overwritten.
    const bool sameState = state == m_currentState;
    const bool languageChanged = language != m_currentLanguage;
    m_currentState = state;
    m_currentLanguage = language;
    // The engine announces idle while it carries out a cancellation: keep what is shown until
    // the cancellation flow ends it (in the language of the moment).
    if (state.kind() == DictationState::Kind::idle
        && (m_cancellationRequestInFlight || m_cancellationFeedbackVisible)) {
        // With a request still in flight nothing is redrawn; its feedback will read
        // m_currentLanguage when it is built.
        if (m_cancellationFeedbackVisible && languageChanged && m_hudModel)
            m_hudModel->setPresentation(ProductPresentation::cancellation(language));
        return;
    }
    // The finished dictation whose HUD has already gone, announced again for another reason
    // (a language switch, a new shortcut): nothing to say any more.
    if (sameState && m_transientDismissed)
        return;
    m_transientDismissed = false;
    m_cancellationFeedbackVisible = false;
    // A timer left from an earlier HUD would otherwise hide the one shown below. Repeating a
    // completed state that is still on screen therefore restarts its full display time.
    cancelDismissal();

    // The presence of the voice-test text makes the choice, so an empty text still selects the
    // voice-test presentation.
    const auto presentation = [&] {
        return voiceTestText
            ? ProductPresentation::voiceTestOverlay(state, shortcut, *voiceTestText, language)
            : ProductPresentation::overlay(state, shortcut, usedVerbatimFallback, language);
    };
    switch (state.kind()) {
    case DictationState::Kind::starting:
    case DictationState::Kind::listening:
    case DictationState::Kind::finalizing:
    case DictationState::Kind::organizing:
    case DictationState::Kind::inserting:
        show(presentation(), audioLevel);
        break;
    case DictationState::Kind::completed:
    case DictationState::Kind::failed:
        show(presentation(), audioLevel);
        scheduleDismissal();
        break;
    case DictationState::Kind::idle:
    case DictationState::Kind::unavailable:
    case DictationState::Kind::resultFallback:
        hidePanel();
        break;
    }
}

void DictationOverlayController::cancelDismissal()
{
    m_dismissalTask.cancel();
    m_dismissalTask = {};
}

void DictationOverlayController::scheduleDismissal()
{
    QPointer<DictationOverlayController> self(this);
    // The coroutine outlives this call and may outlive the controller, so it takes the duration by
    // value and the clock by reference, not through `this`. The clock must exist until the sleep
    // has ended.
    DictationClock& clock = m_dismissalClock;
    const Clock::Duration duration = m_transientDisplayDuration;
    m_dismissalTask = spawn([self, &clock, duration](std::stop_token token) -> QCoro::Task<> {
        try {
            co_await clock.sleepUntil(clock.now() + duration, token);
        } catch (const CancellationError&) {
            co_return;
        }
        // A stop can be requested after the sleep has already finished, in which case no exception
        // reports it.
        if (token.stop_requested() || self == nullptr)
            co_return;
        self->m_dismissalTask = {};
        self->hidePanel();
        // Set only on this path, which lets update() tell a HUD that timed out from one hidden by
        // a state.
        self->m_transientDismissed = true;
    });
}

bool DictationOverlayController::requestCancellation()
{
    if (!cancellableRank(m_currentState) || m_cancellationRequestInFlight || m_cancellationFeedbackVisible)
        return false;
    m_cancellationRequestInFlight = true;
    // The answer counts only while this number is current. If the request takes 5 and is then
    // invalidated, the counter becomes 6 and the answer carrying 5 is ignored.
    const quint64 generation = ++m_cancellationRequestGeneration;
    m_cancellationRequestState = m_currentState;
    QPointer<DictationOverlayController> self(this);
    // Copied, so replacing the handler during a request does not affect the call in progress.
    CancellationHandler handler = m_cancellationHandler;
    m_cancellationTask = spawn([self, handler, generation](std::stop_token) -> QCoro::Task<> {
        bool cancelled = false;
        try {
            cancelled = co_await handler();
        } catch (const CancellationError&) {
            throw;
        } catch (...) {
            // A handler that fails did not cancel anything.
            cancelled = false;
        }
        if (self == nullptr || self->m_cancellationRequestGeneration != generation)
            co_return;
        self->m_cancellationTask = {};
        self->m_cancellationRequestInFlight = false;
        self->m_cancellationRequestState.reset();
        if (!cancelled)
            co_return;
        self->m_cancellationFeedbackVisible = true;
        // A completed or failed state may have started its timer while the handler ran; dropping
        // it gives the feedback its whole display time.
        self->cancelDismissal();
        self->show(ProductPresentation::cancellation(self->m_currentLanguage), std::nullopt);
        self->scheduleDismissal();
    });
    return true;
}

void DictationOverlayController::invalidateCancellationRequest()
{
    // The handler receives no stop token, so cancelling the task may not stop its work; the new
    // generation is what makes its answer void.
    ++m_cancellationRequestGeneration;
    m_cancellationRequestInFlight = false;
    m_cancellationRequestState.reset();
    m_cancellationTask.cancel();
    m_cancellationTask = {};
}

} // namespace vantro
