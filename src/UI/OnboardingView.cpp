/*
 * Builds the onboarding screen's widgets once and refreshes them from one set of inputs. The
 * constructor creates the labels without text; apply fills them, sizes those whose width varies
 * and replaces the step card only when its content differs from what the present card was built
 * from. New inputs and a change of language both end in apply. Presses travel the other way, from
 * the buttons through m_actions to the host, and each closure is tested first because it may be
 * empty.
 */
#include "UI/OnboardingView.h"

#include "Product/ProductPresentation.h"

#include "UI/Controls/HeaderSymbolButton.h"
#include "UI/Controls/StatusDot.h"
#include "UI/FittedLabel.h"
#include "UI/ImageAsset.h"
#include "UI/OnboardingActionCard.h"
#include "UI/OnboardingStatusSpineView.h"
#include "UI/SymbolTextButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroPermissionCard.h"
#include "UI/VantroTheme.h"
#include "UI/VantroWindowBackdrop.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace vantro {

OnboardingView::OnboardingView(Inputs inputs, Actions actions, QWidget* parent)
    : ThemedView(parent)
    , m_inputs(std::move(inputs))
    , m_actions(std::move(actions))
{
    setFixedSize(canvasSize);

    // Later siblings are stacked above earlier ones, so the backdrop has to be the first child or
    // it would cover the others.
    auto* backdrop = new VantroWindowBackdrop(this);
    backdrop->move(0, 0);
    auto* mark = new VantroBrandMark(56, this);
    mark->move(brandMarkOrigin);

    m_language
        = new HeaderSymbolButton({ QStringLiteral("SymbolLanguageGlobe"), QSizeF(14, 14), 4, true }, this);
    m_language->setObjectName(QStringLiteral("onboarding.language"));
    m_language->setGeometry(languageFrame);
    connect(m_language, &QAbstractButton::clicked, this, [this] {
        if (m_actions.toggleLanguage)
            m_actions.toggleLanguage();
    });

    // The symbol is drawn at 12 inside its 14 × 14 frame.
    m_account
        = new HeaderSymbolButton({ QStringLiteral("SymbolLogoutArrow"), QSizeF(12, 12), 9, false }, this);
    m_account->setObjectName(QStringLiteral("onboarding.logout"));
    m_account->setGeometry(accountFrame);
    connect(m_account, &QAbstractButton::clicked, this, [this] {
        if (m_actions.logout)
            m_actions.logout();
    });

    m_spine = new OnboardingStatusSpineView(m_inputs.presentation.spine, 12, { 17, 112, 207, 302 }, this);
    m_spine->move(spineOrigin);

    auto* dot = new StatusDot(this);
    dot->setGeometry(statusDotFrame);

    // No geometry is set here: the status label's width depends on its text and the detail's on
    // step and language, so apply sets both.
    m_status = new TextLabel(QString(), VantroTheme::status(), VantroTheme::Palette::secondaryText(), this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setSingleLine(true);
    m_status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_title = new FittedLabel(QString(), VantroTheme::headline(), VantroTheme::Palette::primaryText(), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setGeometry(titleFrame);

    m_detail = new FittedLabel(QString(), VantroTheme::body(), VantroTheme::Palette::secondaryText(), this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    m_footnote = new FittedLabel(
        QString(), VantroTheme::compactCaption(), VantroTheme::Palette::tertiaryText(), this);
    m_footnote->setObjectName(QStringLiteral("footnote"));
    m_footnote->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_footnote->setGeometry(footnoteFrame);

    auto* shortcutLink
        = new LinkButton(VantroTheme::compactCaption(), VantroTheme::Palette::blueLink(), this);
    shortcutLink->setObjectName(QStringLiteral("onboarding.change-shortcut"));
    shortcutLink->move(shortcutLinkOrigin);
    connect(shortcutLink, &QAbstractButton::clicked, this, [this] {
        if (m_actions.showShortcutEditor)
            m_actions.showShortcutEditor();
    });
    // The member has the base type, and apply casts it back with an unchecked static_cast, so it
    // must always point to a LinkButton.
    m_shortcutLink = shortcutLink;

    // Comes last because apply uses every label and button made above.
    apply(true);
}

void OnboardingView::setInputs(Inputs inputs)
{
    // Stored before apply runs, since apply, cardContent and pressCardButton all read the member.
    m_inputs = std::move(inputs);
    apply(false);
}

QString OnboardingView::screenIdentifier(ProductOnboardingStep step)
{
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new step here. The first three steps share the microphone identifier.
    switch (step) {
    case ProductOnboardingStep::accessibility:
        return QStringLiteral("onboarding.accessibility");
    case ProductOnboardingStep::voiceTest:
        return QStringLiteral("onboarding.voice-test");
    case ProductOnboardingStep::getStarted:
        return QStringLiteral("onboarding.get-started");
    case ProductOnboardingStep::cloudDisclosure:
    case ProductOnboardingStep::microphone:
    case ProductOnboardingStep::microphoneCalibration:
        break;
    }
    return QStringLiteral("onboarding.microphone");
}

QString OnboardingView::voiceTestStatusText(const DictationState& state,
    const std::optional<QString>& resultText, const QString& cardDetail, VantroLanguage language)
{
    return ProductPresentation::voiceTestStatus(state, resultText, cardDetail, language);
}

int OnboardingView::detailWidth(ProductOnboardingStep step, VantroLanguage language)
{
    // From the detail's left edge at 229, a width of 442 ends at 671, level with the title's
    // frame; the 430 used for English ends level with the card.
    if (step == ProductOnboardingStep::microphone)
        return language == VantroLanguage::english ? 430 : 442;
    return 410;
}

int OnboardingView::detailLineLimit(VantroLanguage)
{
    // The frame holds two lines of the body font; a Chinese detail that names a key combination
    // needs the second as much as an English one.
    return 2;
}

void OnboardingView::applyTexts()
{
    // A call that arrives before the status label exists has nothing to fill, and the apply at the
    // end of the constructor sets the texts anyway.
    if (!m_status)
        return;
    apply(false);
}

// Brings every widget in line with m_inputs and the current language. It can run any number of
// times: labels are overwritten in place, and the card survives when its content is equal, unless
// forceCard is set.
void OnboardingView::apply(bool forceCard)
{
    const OnboardingPresentation& presentation = m_inputs.presentation;
    const VantroLanguage language = this->language();
    // The view's own name changes with the step. On the permission steps the card carries the same
    // name, so a search by name can meet either of them.
    setObjectName(screenIdentifier(presentation.step));

    const ProductScreenTexts texts = ProductPresentation::screenTexts(language);
    m_language->setText(texts.otherLanguage);
    m_language->setAccessibleName(m_language->text());
    m_account->setText(m_inputs.accountLabel);
    m_account->setAccessibleName(m_inputs.accountLabel);
    m_account->update();
    m_spine->setItems(presentation.spine);

    m_status->setText(presentation.status);
    // Its natural width, with a little slack: eliding measures a hair wider than the advance.
    const int statusWidth
        = static_cast<int>(std::ceil(QFontMetricsF(m_status->font()).horizontalAdvance(presentation.status)))
        + 4;
    // Measured with the label's own font: an advance of 100.2 gives 101 + 4 = 105.
    m_status->setGeometry(QRect(statusOrigin, QSize(statusWidth, statusHeight)));
    m_title->setText(presentation.title);
    m_detail->setText(presentation.detail);
    m_detail->setLineLimit(detailLineLimit(language));
    m_detail->setGeometry(QRect(detailOrigin, QSize(detailWidth(presentation.step, language), detailHeight)));
    m_footnote->setText(presentation.footnote);
    static_cast<LinkButton*>(m_shortcutLink)->setCaption(texts.onboarding.changeShortcut);
    // The link stands beside another main action; when choosing a shortcut is the main action
    // the card's button does it.
    m_shortcutLink->setVisible(m_inputs.offersShortcutEditor
        && presentation.step == ProductOnboardingStep::accessibility
        && presentation.actionKind.kind() != OnboardingActionKind::Kind::chooseShortcut);

    const CardContent content = cardContent();
    // CardContent compares field by field, so a new account label, message or partial test result
    // leaves the card alone, while a changed title, detail, button text, key label or step
    // replaces it.
    if (forceCard || !m_cardContent || *m_cardContent != content)
        rebuildCard(content);
    // Has to follow the rebuild, because a new card starts with the presentation's detail and
    // would otherwise lose the test's status. The status is kept out of CardContent on purpose of
    // the same rule: as a field there, each change of it would replace the card.
    if (presentation.step == ProductOnboardingStep::voiceTest && m_stepCard) {
        // The card's detail line follows the test (listening, the words so far, what was
        // recognised): the test writes into no other application, so this is where its result
        // shows. Updated in place, so a press on the card's button survives it.
        const QString status = voiceTestStatusText(
            m_inputs.voiceTestState, m_inputs.voiceTestResultText, presentation.cardDetail, language);
        m_stepCard->setAccessibleDescription(status);
        if (auto* card = qobject_cast<OnboardingActionCard*>(m_stepCard.data())) {
            card->detailLabel()->setText(status);
            // An empty string removes the tooltip, so it exists only while the status differs from
            // the presentation's own detail.
            card->detailLabel()->setToolTip(status == presentation.cardDetail ? QString() : status);
        }
    }
    updateMessage();
}

OnboardingView::CardContent OnboardingView::cardContent() const
{
    const OnboardingPresentation& presentation = m_inputs.presentation;
    QString actionTitle = presentation.primaryAction;
    // Once the test has completed the button reads as the "next" text instead of the
    // presentation's action. That changes the content, so apply builds a new card. pressCardButton
    // makes the same check; the two must stay in step or the caption and the action would
    // disagree.
    if (presentation.step == ProductOnboardingStep::voiceTest
        && m_inputs.voiceTestState.kind() == DictationState::Kind::completed)
        actionTitle = ProductPresentation::screenTexts(language()).onboarding.next;
    return { presentation.step, presentation.cardTitle, presentation.cardDetail, actionTitle,
        presentation.shortcutDisplayName };
}

void OnboardingView::rebuildCard(const CardContent& content)
{
    // m_stepCard is a QPointer, so it is null before the first card and also after a card has been
    // destroyed elsewhere.
    if (m_stepCard) {
        // The old card may be the sender of the press that led here: it leaves the screen (and
        // with it its identifiers) now and is deleted after the event in flight.
        m_stepCard->hide();
        // Without a parent the view no longer deletes the card, which leaves that to deleteLater
        // alone.
        m_stepCard->setParent(nullptr);
        m_stepCard->deleteLater();
    }
    QWidget* card = nullptr;
    // The cases cover every step the view knows, and card is used without a null check below, so a
    // new step needs a case here. The button callbacks capture only the view, never the content.
    switch (content.step) {
    case ProductOnboardingStep::cloudDisclosure:
    case ProductOnboardingStep::microphone:
    case ProductOnboardingStep::microphoneCalibration:
    case ProductOnboardingStep::accessibility:
        card = new VantroPermissionCard(
            content.title, content.detail, false, content.actionTitle, [this] { pressCardButton(); }, this);
        card->setObjectName(screenIdentifier(content.step));
        break;
    case ProductOnboardingStep::voiceTest:
        card = new OnboardingActionCard(
            QStringLiteral("onboarding.voice-test-action"), content.keycapLabel, content.title,
            content.detail, content.actionTitle, [this] { pressCardButton(); }, this);
        card->setObjectName(QStringLiteral("onboarding.voice-test-result"));
        break;
    case ProductOnboardingStep::getStarted:
        card = new OnboardingActionCard(
            QStringLiteral("onboarding.get-started"), content.keycapLabel, content.title, content.detail,
            content.actionTitle, [this] { pressCardButton(); }, this);
        card->setObjectName(QStringLiteral("onboarding.get-started-card"));
        break;
    }
    card->setGeometry(stepCardFrame);
    // A child added to a parent that is already on screen stays hidden until it is shown
    // explicitly.
    card->show();
    m_stepCard = card;
    // Remembered for the comparison in the next apply.
    m_cardContent = content;
}

void OnboardingView::pressCardButton()
{
    // Acts on the inputs the card was last built or updated with.
    if (m_inputs.presentation.step == ProductOnboardingStep::voiceTest) {
        const bool completed = m_inputs.voiceTestState.kind() == DictationState::Kind::completed;
        // Both operands are members of the same type, so the reference binds to the chosen one
        // without copying it.
        const std::function<void()>& action
            = completed ? m_actions.completeVoiceTest : m_actions.skipVoiceTest;
        if (action)
            action();
        return;
    }
    // Choosing a shortcut opens the same editor as the link and does not reach performAction.
    if (m_inputs.presentation.actionKind.kind() == OnboardingActionKind::Kind::chooseShortcut) {
        if (m_actions.showShortcutEditor)
            m_actions.showShortcutEditor();
        return;
    }
    if (m_actions.performAction)
        m_actions.performAction(m_inputs.presentation.actionKind);
}

void OnboardingView::updateMessage()
{
    if (!m_inputs.message) {
        // The QPointer clears itself when the label is deleted, so messageLabel returns null and
        // the next message creates a new label. Deleting a null pointer does nothing.
        delete m_message;
        return;
    }
    if (!m_message) {
        m_message
            = new TextLabel(QString(), VantroTheme::compactCaption(), VantroTheme::Palette::warning(), this);
        m_message->setObjectName(QStringLiteral("onboarding.message"));
        m_message->show();
    }
    m_message->setText(*m_inputs.message);
    // Set after the text, because the height depends on how the text wraps at a width of 430. The
    // label grows downwards from 477, which leaves 83 before the canvas ends at 560.
    m_message->setGeometry(
        QRect(messageOrigin, QSize(messageWidth, m_message->heightForWidth(messageWidth))));
}

} // namespace vantro
