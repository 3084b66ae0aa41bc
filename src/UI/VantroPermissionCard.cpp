/*
 * Draws a fixed-size card whose trailing area holds two widgets in the same place, the action
 * button and the granted text, of which setGranted() shows one. Both are built once and kept, so a
 * change of state only switches visibility and the click connection survives it. Title, detail and
 * button caption stay as the constructor received them; applyTexts() renews only the granted text.
 */
#include "UI/VantroPermissionCard.h"

#include "Product/ProductPresentation.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/Shadow.h"
#include "UI/TextLabel.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

    constexpr qreal cardRadius = 14;

} // namespace

VantroPermissionCard::VantroPermissionCard(const QString& title, const QString& detail, bool granted,
    const QString& actionTitle, std::function<void()> action, QWidget* parent)
    : ThemedView(parent)
    , m_granted(granted)
{
    setFixedSize(cardSize);
    setAttribute(Qt::WA_TranslucentBackground);
    applyVantroShadow(this, 0.11, 8, QPointF(0, 7));

    m_title = new TextLabel(title, VantroTheme::bodyControl(), VantroTheme::Palette::primaryText(), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setSingleLine(true);
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setGeometry(titleFrame);

    m_detail = new TextLabel(detail, VantroTheme::caption(), VantroTheme::Palette::secondaryText(), this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setSingleLine(true);
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_detail->setGeometry(detailFrame);

    m_button = new VantroCompactPrimaryButton(actionTitle, trailingFrame.width(), trailingFrame.height(), this);
    m_button->setObjectName(QStringLiteral("action"));
    m_button->move(trailingFrame.topLeft());
    // The connection owns the action, which therefore lives until the button or the card is
    // destroyed. With an empty action a press does nothing.
    connect(m_button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });

    m_grantedText = new TextLabel(QString(), VantroTheme::control(), VantroTheme::Palette::success(), this);
    m_grantedText->setObjectName(QStringLiteral("granted"));
    m_grantedText->setSingleLine(true);
    m_grantedText->setAlignment(Qt::AlignCenter);
    m_grantedText->setGeometry(trailingFrame);

    // Fills the granted label, which was created with an empty text, so it has to come after that
    // label exists.
    applyTexts();
    // m_granted is already set, but the visibility is not: without this call the button and the
    // granted text would show on top of each other.
    setGranted(granted);
}

void VantroPermissionCard::setGranted(bool granted)
{
    m_granted = granted;
    m_button->setVisible(!granted);
    m_grantedText->setVisible(granted);
}

// The accessors go by m_granted rather than isVisible(), which is false for both widgets while the
// card itself is hidden.
VantroCompactPrimaryButton* VantroPermissionCard::actionButton() const { return m_granted ? nullptr : m_button; }

TextLabel* VantroPermissionCard::grantedLabel() const { return m_granted ? m_grantedText : nullptr; }

void VantroPermissionCard::applyTexts()
{
    // The granted text has an English rendering so the English interface shows no Chinese.
    m_grantedText->setText(ProductPresentation::screenTexts(language()).home.permissionGranted);
}

void VantroPermissionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cardRadius, cardRadius);
    QColor fill = color(VantroTheme::Palette::raised());
    // Multiplying keeps any transparency the palette colour already has: an alpha of 1 becomes
    // 0.86, and 0.5 becomes 0.43.
    fill.setAlphaF(fill.alphaF() * 0.86);
    painter.fillPath(card, fill);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cardRadius - 1, cardRadius - 1);
    // Subtracting the inset path leaves a ring one unit wide, painted over the edge of the fill.
    painter.fillPath(card.subtracted(inner), color(VantroTheme::Palette::permissionBorder()));
}

} // namespace vantro
