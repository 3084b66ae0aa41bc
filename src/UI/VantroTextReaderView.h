#pragma once

#include "Documents/VantroTextDocument.h"
#include "UI/ThemedView.h"

#include <functional>

class QScrollArea;

namespace vantro {

class VantroCompactPrimaryButton;
class TextLabel;

// One text document in a 620 × 460 card: the title, a scrolling body of headings and paragraphs
// and a close button. The texts are the document's own; the close button's caption follows the
// document's language. Pressing it calls close once.
class VantroTextReaderView : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize viewSize { 620, 460 };
    static constexpr QRect titleFrame { 27, 19, 520, 32 };
    static constexpr QRect bodyFrame { 27, 67, 564, 310 };
    static constexpr QRect closeFrame { 499, 393, 92, 42 };

    VantroTextReaderView(VantroTextDocument document, std::function<void()> close, QWidget* parent = nullptr);

    const VantroTextDocument& document() const { return m_document; }

    TextLabel* titleLabel() const { return m_title; }
    QScrollArea* body() const { return m_body; }
    VantroCompactPrimaryButton* closeButton() const { return m_close; }
    // The views of the blocks, in document order.
    QList<TextLabel*> blockLabels() const { return m_blocks; }

protected:
    void applyTexts() override;
    void applyAppearance() override;
    void paintEvent(QPaintEvent* event) override;

private:
    VantroTextDocument m_document;
    std::function<void()> m_onClose;
    TextLabel* m_title;
    QScrollArea* m_body;
    VantroCompactPrimaryButton* m_close;
    QList<TextLabel*> m_blocks;
};

} // namespace vantro
