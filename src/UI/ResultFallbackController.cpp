/*
 * Carries one payload, a text with its retry and close callbacks, between a window and a prompt
 * panel. m_text also marks the payload as live: copy(), close(), retry() and confirmRetry() do
 * nothing without it, and clearPayloadAndHide() empties it. show() fills the window, retry()
 * trades it for the prompt, and the prompt's action spawns confirmRetry(), whose outcome clears
 * everything or brings the window back. The callbacks hold a QPointer, so a late one finds null
 * once the controller is destroyed.
 */
#include "UI/ResultFallbackController.h"

#include "Platform/Clipboard/PasteboardWriting.h"
#include "Platform/Display/FocusedScreenLocating.h"
#include "Platform/X11/X11WorkspacePlacement.h"
#include "Product/ProductPresentation.h"
#include "Support/Spawn.h"
#include "UI/DictationOverlayController.h"
#include "UI/DictationOverlayView.h"
#include "UI/OverlayPanel.h"
#include "UI/ResultFallbackView.h"
#include "UI/ResultFallbackWindow.h"
#include "UI/LanguageScope.h"

namespace vantro {

namespace {

// Stands in for a missing retry operation: it reports failure, so the retry ends with the window
// coming back.
QCoro::Task<bool> nothingWritten()
{
    co_return false;
}

} // namespace

ResultFallbackController::ResultFallbackController(PasteboardWriting& pasteboard,
    OverlayPanel& retryPromptPanel, FocusedScreenLocating& screens, std::function<void()> activateApplication,
    std::unique_ptr<ResultFallbackWindow> window, QObject* parent)
    : QObject(parent)
    , m_pasteboard(pasteboard)
    , m_retryPromptPanel(retryPromptPanel)
    , m_screens(screens)
    , m_activateApplication(std::move(activateApplication))
    , m_window(std::move(window))
    , m_onRetry(nothingWritten)
    , m_onClose([] {})
{
}

ResultFallbackController::~ResultFallbackController()
{
    m_writeTask.cancel();
    // Members are destroyed before ~QObject() clears the QPointers, so while the window goes down
    // the handler's pointer would still look valid and close() would run on a half-destroyed
    // controller.
    if (m_window)
        m_window->onWillClose = nullptr;
}

void ResultFallbackController::show(
    const QString& text, VantroLanguage language, RetryOperation onRetry, std::function<void()> onClose)
{
    m_retryPromptPanel.orderOut();
    m_text = text;
    m_language = language;
    // confirmRetry() calls the operation without a check, so an empty one is replaced here.
    m_onRetry = onRetry ? std::move(onRetry) : RetryOperation(nothingWritten);
    m_onClose = onClose ? std::move(onClose) : std::function<void()>([] {});
    if (!m_window)
        m_window = std::make_unique<ResultFallbackWindow>();
    QPointer<ResultFallbackController> self(this);
    m_window->onWillClose = [self] {
        if (self != nullptr)
            self->close();
    };
    // A fresh view on every show: the copied flag starts false and the language is the new one.
    LanguageScope::apply(m_window.get(), language);
    m_window->setContent(std::make_unique<ResultFallbackView>(
        text,
        [self] {
            if (self != nullptr)
                self->retry();
        },
        [self] {
            if (self != nullptr)
                self->copy();
        },
        [self] {
            if (self != nullptr)
                self->close();
        }));
    // Centred within the screen's own offset: with x = 1920, width 1920 and a window 600 wide, x
    // becomes 1920 + 660 = 2580. Without a geometry the window is not moved.
    if (const std::optional<QRect> screen = m_screens.availableGeometry())
        m_window->move(screen->x() + (screen->width() - m_window->width()) / 2,
            screen->y() + (screen->height() - m_window->height()) / 2);
    if (m_activateApplication)
        m_activateApplication();
    m_window->show();
    placeOnEveryWorkspace(*m_window);
    m_window->raise();
    m_window->activateWindow();
}

// Unlike close(), drops the payload without telling onClose.
void ResultFallbackController::hide()
{
    clearPayloadAndHide();
}

void ResultFallbackController::copy()
{
    if (!m_text)
        return;
    m_pasteboard.writePlainText(*m_text);
}

void ResultFallbackController::close()
{
    if (!m_text)
        return;
    // Told at most once per payload: the clear below makes a later close do nothing.
    std::function<void()> onClose = std::move(m_onClose);
    clearPayloadAndHide();
    // Runs last and from the local copy, as the clear has overwritten m_onClose; a callback that
    // calls show() keeps its new payload.
    if (onClose)
        onClose();
}

// Handles both surfaces, since the payload may be at the window or the prompt stage. Resetting the
// callbacks also releases what they captured.
void ResultFallbackController::clearPayloadAndHide()
{
    if (m_window) {
        // Hiding is not closing: the close handler must not run for it.
        m_window->hide();
        m_window->setContent(nullptr);
    }
    m_retryPromptPanel.orderOut();
    m_retryPromptPanel.setContent(nullptr);
    m_text.reset();
    m_onRetry = nothingWritten;
    m_onClose = [] {};
}

void ResultFallbackController::retry()
{
    if (!m_text)
        return;
    // Only hidden: the view and the payload stay for a retry that fails.
    if (m_window)
        m_window->hide();
    showRetryPrompt();
}

void ResultFallbackController::showRetryPrompt()
{
    QPointer<ResultFallbackController> self(this);
    auto prompt = std::make_unique<DictationOverlayView>(
        ProductPresentation::reinsertion(false, m_language), std::nullopt,
        [self] {
            if (self == nullptr)
                return;
            // Kept in a member so the destructor can cancel it.
            self->m_writeTask = spawn([self](std::stop_token) -> QCoro::Task<> {
                if (self != nullptr)
                    co_await self->confirmRetry();
            });
        },
        std::function<void()>(), false);
    m_retryPromptPanel.setContent(std::move(prompt));
    m_retryPromptPanel.setContentSize(DictationOverlayView::cardSize);
    if (const std::optional<QRect> screen = m_screens.availableGeometry())
        m_retryPromptPanel.setFrameOrigin(
            DictationOverlayController::panelOrigin(*screen, DictationOverlayView::cardSize));
    m_retryPromptPanel.orderFrontRegardless();
}

// Swaps the content within the same panel, which keeps its size and place. The empty callbacks
// leave no action that could start a second retry.
void ResultFallbackController::showRetryInProgress()
{
    m_retryPromptPanel.setContent(
        std::make_unique<DictationOverlayView>(ProductPresentation::reinsertion(true, m_language),
            std::nullopt, std::function<void()>(), std::function<void()>(), false));
}

QCoro::Task<> ResultFallbackController::confirmRetry()
{
    if (!m_text || !m_retryPromptPanel.isPanelVisible())
        co_return;
    // Copied into the coroutine's frame: hide() or close() may replace m_onRetry during the wait,
    // which would destroy the captures of an operation still running.
    RetryOperation onRetry = m_onRetry;
    showRetryInProgress();
    QPointer<ResultFallbackController> self(this);
    const bool written = co_await onRetry();
    // The controller may be destroyed during the wait, so no member is touched before this test.
    if (self == nullptr)
        co_return;
    // Success clears the payload without calling onClose. If the payload was cleared during the
    // wait, a failure leaves the window hidden.
    if (written) {
        clearPayloadAndHide();
    } else if (m_text) {
        bringWindowBack();
    }
}

void ResultFallbackController::bringWindowBack()
{
    m_retryPromptPanel.orderOut();
    if (m_window) {
        // Back where it was; the application is not activated again.
        m_window->show();
        placeOnEveryWorkspace(*m_window);
        m_window->raise();
        m_window->activateWindow();
    }
}

} // namespace vantro
