#pragma once

#include "Support/Task.h"
#include "UI/ResultFallbackPresenting.h"
#include "UI/ResultFallbackWindow.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace vantro {

class FocusedScreenLocating;
class OverlayPanel;
class PasteboardWriting;

// Keeps a text that could not be written in the result-fallback window until the user copies
// it, closes the window or writes it after all. The retry runs in two steps: the window steps
// aside and the non-activating prompt panel asks the user to click into a text field ("· 1/2");
// its Write pill then shows "· 2/2" while the insertion is retried. A failed retry brings the
// window back with the same text. Main thread only.
class ResultFallbackController final : public QObject, public ResultFallbackPresenting {
    Q_OBJECT

public:
    // `window` replaces the one the controller would create on its first show (tests).
    ResultFallbackController(PasteboardWriting& pasteboard, OverlayPanel& retryPromptPanel,
        FocusedScreenLocating& screens, std::function<void()> activateApplication = {},
        std::unique_ptr<ResultFallbackWindow> window = nullptr, QObject* parent = nullptr);
    ~ResultFallbackController() override;

    void show(const QString& text, VantroLanguage language, RetryOperation onRetry,
        std::function<void()> onClose) override;
    void hide() override;

    // The operations the window's view runs.
    void retry();
    void copy();
    void close();
    // Step 2 of the retry, run by the prompt's Write pill.
    QCoro::Task<> confirmRetry();

    const std::optional<QString>& text() const { return m_text; }
    ResultFallbackWindow* window() const { return m_window.get(); }

private:
    void showRetryPrompt();
    void showRetryInProgress();
    void clearPayloadAndHide();
    void bringWindowBack();

    PasteboardWriting& m_pasteboard;
    OverlayPanel& m_retryPromptPanel;
    FocusedScreenLocating& m_screens;
    std::function<void()> m_activateApplication;
    std::unique_ptr<ResultFallbackWindow> m_window;
    std::optional<QString> m_text;
    VantroLanguage m_language = VantroLanguage::simplifiedChinese;
    RetryOperation m_onRetry;
    std::function<void()> m_onClose;
    Task<> m_writeTask;
};

} // namespace vantro
