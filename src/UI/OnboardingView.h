#pragma once

#include "Domain/DictationState.h"
#include "Product/OnboardingActionKind.h"
#include "Product/OnboardingPresentation.h"
#include "UI/ThemedView.h"

#include <QPointer>
#include <functional>
#include <optional>

class QAbstractButton;

namespace vantro {

class FittedLabel;
class OnboardingStatusSpineView;
class TextLabel;

// The main window's content during onboarding, on the fixed 720 × 560 canvas: the brand mark,
// the language toggle and the account badge (sign out) along the top, the progress spine on the
// left, and on the right the step's status, title, detail, one card carrying the step's action,
// a footnote and, when the product flow has one, a message.
//
// The view decides nothing about the flow: every text of the step comes from the presentation
// and every action goes back through the host's closures (which start the asynchronous work and
// return at once, so a second press may start a second run). Of its own it only chooses the
// card and the voice-test card's button and status text.
class OnboardingView : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize canvasSize { 720, 560 };
    static constexpr QPoint brandMarkOrigin { 59, 61 };
    static constexpr QRect languageFrame { 634, 17, 64, 20 };
    static constexpr QRect accountFrame { 501, 80, 180, 18 };
    static constexpr QPoint spineOrigin { 74, 153 };
    static constexpr QRect statusDotFrame { 197, 158, 8, 8 };
    static constexpr QPoint statusOrigin { 229, 153 };
    static constexpr int statusHeight = 20;
    // A line of the headline font high, centred where a 44-high frame centres it: room for
    // descenders without moving the baseline.
    static constexpr QRect titleFrame { 229, 185, 442, 52 };
    static constexpr QPoint detailOrigin { 229, 249 };
    static constexpr int detailHeight = 46;
    static constexpr QRect stepCardFrame { 229, 315, 430, 94 };
    static constexpr QRect footnoteFrame { 229, 447, 430, 18 };
    static constexpr QPoint messageOrigin { 229, 477 };
    static constexpr int messageWidth = 430;
    // The shortcut editor's link, between the card and the footnote.
    static constexpr QPoint shortcutLinkOrigin { 229, 419 };

    struct Inputs {
        OnboardingPresentation presentation;
        // The product flow's message, shown only when present.
        std::optional<QString> message;
        // The signed-in account as shown to the user (the masked phone number).
        QString accountLabel;
        // The dictation engine's state, read by the voice-test card.
        DictationState voiceTestState;
        // The text the last voice test produced, if any.
        std::optional<QString> voiceTestResultText;
        // Whether the step offers the shortcut editor: on the accessibility step, when the
        // shortcut is what cannot be used (an Fn key no keyboard device here reports).
        bool offersShortcutEditor = false;
    };

    struct Actions {
        std::function<void(OnboardingActionKind)> performAction;
        // Ends the voice-test step before a test has completed.
        std::function<void()> skipVoiceTest;
        // Ends the voice-test step after a completed test.
        std::function<void()> completeVoiceTest;
        std::function<void()> logout;
        std::function<void()> toggleLanguage;
        std::function<void()> showShortcutEditor;
    };

    OnboardingView(Inputs inputs, Actions actions, QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }
    // Shows new inputs; the step card is rebuilt only when what it shows changed, so a press in
    // progress on its button survives an update that changes nothing there.
    void setInputs(Inputs inputs);

    // The identifier of the screen and of the permission card for a step.
    static QString screenIdentifier(ProductOnboardingStep step);
    // The voice test's progress as the voice-test card reports it.
    static QString voiceTestStatusText(const DictationState& state, const std::optional<QString>& resultText,
        const QString& cardDetail, VantroLanguage language);
    // The detail's width and line limit for a step in a language.
    static int detailWidth(ProductOnboardingStep step, VantroLanguage language);
    static int detailLineLimit(VantroLanguage language);

    OnboardingStatusSpineView* spine() const { return m_spine; }
    QWidget* stepCard() const { return m_stepCard; }
    QAbstractButton* languageToggle() const { return m_language; }
    QAbstractButton* accountBadge() const { return m_account; }
    TextLabel* statusLabel() const { return m_status; }
    FittedLabel* titleLabel() const { return m_title; }
    FittedLabel* detailLabel() const { return m_detail; }
    FittedLabel* footnoteLabel() const { return m_footnote; }
    // Present only while there is a message.
    TextLabel* messageLabel() const { return m_message; }
    // Shown only while the step offers the shortcut editor.
    QAbstractButton* shortcutLink() const { return m_shortcutLink; }

protected:
    void applyTexts() override;

private:
    struct CardContent {
        ProductOnboardingStep step;
        QString title;
        QString detail;
        QString actionTitle;
        QString keycapLabel;
        friend bool operator==(const CardContent&, const CardContent&) = default;
    };

    void apply(bool forceCard);
    CardContent cardContent() const;
    void rebuildCard(const CardContent& content);
    void pressCardButton();
    void updateMessage();

    Inputs m_inputs;
    Actions m_actions;
    std::optional<CardContent> m_cardContent;

    QAbstractButton* m_language = nullptr;
    QAbstractButton* m_account = nullptr;
    OnboardingStatusSpineView* m_spine = nullptr;
    TextLabel* m_status = nullptr;
    FittedLabel* m_title = nullptr;
    FittedLabel* m_detail = nullptr;
    FittedLabel* m_footnote = nullptr;
    QPointer<QWidget> m_stepCard;
    QPointer<TextLabel> m_message;
    QAbstractButton* m_shortcutLink = nullptr;
};

} // namespace vantro
