#include "UI/OnboardingActionCard.h"

#include "UI/FittedLabel.h"
#include "UI/Shadow.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroLargeKeycap.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

// The keycap is the 80-point key at 0.65. A lone key ("Fn") keeps its 28-point caption; a
// combination ("Ctrl + Alt + Space") takes at most two lines in a smaller caption, on a key
// that widens into the room before the title rather than stacking one name per line.
VantroLargeKeycap::Options keycapOptions(const QString& label)
{
    VantroLargeKeycap::Options options {
        .scale = 0.65, .lineLimit = 1, .minimumScaleFactor = 1, .fontSize = 28
    };
    if (label.contains(u' ')) {
        options.maximumWidth = OnboardingActionCard::keycapMaximumWidth / options.scale;
        options.lineLimit = 2;
        options.minimumScaleFactor = 0.75;
        options.fontSize = 15;
        options.captionInset = 12;
    }
    return options;
}

} // namespace

OnboardingActionCard::OnboardingActionCard(const QString& identifier, const QString& keycapLabel,
    const QString& title, const QString& detail, const QString& actionTitle, std::function<void()> action,
    QWidget* parent)
    : ThemedView(parent)
{
    setFixedSize(cardSize);
    setAttribute(Qt::WA_TranslucentBackground);
    applyVantroShadow(this, 0.11, 8, QPointF(0, 7));

    m_keycap = new VantroLargeKeycap(keycapLabel, keycapOptions(keycapLabel), this);
    m_keycap->setObjectName(QStringLiteral("keycap"));
    m_keycap->move(keycapOrigin);

    m_title = new FittedLabel(title, VantroTheme::bodyEmphasis(), VantroTheme::Palette::primaryText(), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setGeometry(titleFrame);

    m_detail = new FittedLabel(detail, VantroTheme::caption(), VantroTheme::Palette::secondaryText(), this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_detail->setGeometry(detailFrame);

    m_button = new VantroCompactPrimaryButton(actionTitle, buttonFrame.width(), buttonFrame.height(), this);
    m_button->setObjectName(identifier);
    m_button->move(buttonFrame.topLeft());
    connect(m_button, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

void OnboardingActionCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    QColor fill = color(VantroTheme::Palette::raised());
    fill.setAlphaF(fill.alphaF() * 0.86);
    painter.fillPath(card, fill);
    QPainterPath inner;
    inner.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
    painter.fillPath(card.subtracted(inner), color(VantroTheme::Palette::permissionBorder()));
}

} // namespace vantro
