#pragma once

#include "UI/ThemedView.h"

#include <functional>

class QTextEdit;

namespace vantro {

class VantroCompactPrimaryButton;
class VantroSecondaryButton;
class TextLabel;

// The result-fallback card, 480 × 300: the heading, the kept text in a scrollable, selectable
// box, and the buttons Close and Copy & Close, plus Reinsert, which starts the controller's
// two-step retry. Follows the light or dark appearance; texts follow the language scope.
class ResultFallbackView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize cardSize { 480, 300 };

    ResultFallbackView(QString text, std::function<void()> retry, std::function<void()> copy,
        std::function<void()> close, QWidget* parent = nullptr);

    const QString& keptText() const { return m_text; }
    bool isCopied() const { return m_copied; }
    TextLabel* heading() const { return m_heading; }
    QTextEdit* textBox() const { return m_textBox; }
    VantroSecondaryButton* closeButton() const { return m_close; }
    VantroCompactPrimaryButton* copyButton() const { return m_copy; }
    VantroSecondaryButton* retryButton() const { return m_retry; }

protected:
    void applyTexts() override;
    void applyAppearance() override;

private:
    void copyAndClose();

    QString m_text;
    std::function<void()> m_retryAction;
    std::function<void()> m_copyAction;
    std::function<void()> m_closeAction;
    bool m_copied = false;
    TextLabel* m_heading = nullptr;
    QTextEdit* m_textBox = nullptr;
    VantroSecondaryButton* m_close = nullptr;
    VantroCompactPrimaryButton* m_copy = nullptr;
    VantroSecondaryButton* m_retry = nullptr;
};

} // namespace vantro
