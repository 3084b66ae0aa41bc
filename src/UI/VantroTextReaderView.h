#pragma once

#include "Documents/VantroTextDocument.h"
#include "UI/ThemedView.h"

#include <functional>

class QScrollArea;

namespace vantro {

class VantroCompactPrimaryButton;
class TextLabel;

// One text document in a card: the title, the body of headings and paragraphs and a close
// button. The texts are the document's own; the close button's caption follows the document's
// language. Pressing it calls close once.
//
// Terms, privacy notice and questions: a 620 × 460 card whose body scrolls inside an inset
// panel. About is a short text read at a glance: its card is as tall as its text, which lies on
// the card itself (no panel, nothing to scroll), followed by the application's version and
// build; the privacy notice it mentions is a link to that document.
class VantroTextReaderView : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize viewSize { 620, 460 };
    static constexpr QRect titleFrame { 27, 19, 520, 32 };
    static constexpr QRect bodyFrame { 27, 67, 564, 310 };
    static constexpr QRect closeFrame { 499, 393, 92, 42 };
    // About: the card never grows past this (the main window's 560 less a margin above and
    // below); a longer text scrolls in the room it leaves.
    static constexpr int aboutMaximumHeight = 548;

    // What only About shows: the version line under the text, and where its privacy-notice
    // link leads (no link without it).
    struct AboutDetails {
        QString version;
        std::function<void()> showPrivacyNotice;
    };

    VantroTextReaderView(VantroTextDocument document, std::function<void()> close, QWidget* parent = nullptr);
    VantroTextReaderView(VantroTextDocument document, std::function<void()> close, AboutDetails about,
        QWidget* parent = nullptr);

    const VantroTextDocument& document() const { return m_document; }
    bool isAbout() const { return m_document.kind == VantroTextDocumentKind::about; }

    TextLabel* titleLabel() const { return m_title; }
    QScrollArea* body() const { return m_body; }
    VantroCompactPrimaryButton* closeButton() const { return m_close; }
    // The views of the blocks, in document order.
    QList<TextLabel*> blockLabels() const { return m_blocks; }
    // About's version line; null for the other documents.
    TextLabel* versionLabel() const { return m_version; }
    // The block that carries the privacy-notice link; null when none does.
    TextLabel* linkLabel() const;

protected:
    void applyTexts() override;
    void applyAppearance() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildBlocks(QWidget* content);
    void layOutAbout(QWidget* content);

    VantroTextDocument m_document;
    std::function<void()> m_onClose;
    AboutDetails m_about;
    TextLabel* m_title;
    QScrollArea* m_body;
    VantroCompactPrimaryButton* m_close;
    QList<TextLabel*> m_blocks;
    TextLabel* m_version = nullptr;
};

} // namespace vantro
