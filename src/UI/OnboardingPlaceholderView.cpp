/*
 * Shows one onboarding step as a title, a detail text and a button on a plain 720 × 560 canvas.
 * The labels and the button are created empty; setPresentation fills them, once from the
 * constructor and again on later calls.
 */
#include "UI/OnboardingPlaceholderView.h"

#include "UI/TextLabel.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

OnboardingPlaceholderView::OnboardingPlaceholderView(
    OnboardingPresentation presentation, std::function<void(OnboardingActionKind)> perform, QWidget* parent)
    : ThemedView(parent)
    , m_presentation(std::move(presentation))
    , m_perform(std::move(perform))
{
    setObjectName(QStringLiteral("onboarding.placeholder"));
    setFixedSize(720, 560);
    m_title = new TextLabel(QString(), VantroTheme::title(), VantroTheme::Palette::primaryText(), this);
    m_title->setSingleLine(true);
    m_title->setGeometry(59, 180, 600, 40);
    m_detail = new TextLabel(QString(), VantroTheme::body(), VantroTheme::Palette::secondaryText(), this);
    m_detail->setGeometry(59, 232, 600, 48);
    m_action = new VantroCompactPrimaryButton(QString(), std::nullopt, 40, this);
    m_action->setObjectName(QStringLiteral("onboarding.placeholder.action"));
    m_action->move(59, 300);
    // The action kind is read from m_presentation at each press, so this one connection follows
    // later setPresentation calls; with an empty m_perform a press does nothing.
    connect(m_action, &QAbstractButton::clicked, this, [this] {
        if (m_perform)
            m_perform(m_presentation.actionKind);
    });
    // Takes the member because the parameter was moved from in the initialiser list and may no
    // longer hold its texts.
    setPresentation(m_presentation);
}

void OnboardingPlaceholderView::setPresentation(const OnboardingPresentation& presentation)
{
    m_presentation = presentation;
    m_title->setText(m_presentation.title);
    m_detail->setText(m_presentation.detail);
    m_action->setCaption(m_presentation.primaryAction);
}

void OnboardingPlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color(VantroTheme::Palette::canvas()));
}

} // namespace vantro
