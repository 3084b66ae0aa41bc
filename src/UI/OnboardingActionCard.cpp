#include "UI/OnboardingActionCard.h"

#include "UI/FittedLabel.h"
#include "UI/Shadow.h"
#include "UI/VantroCompactPrimaryButton.h"
#include "UI/VantroLargeKeycap.h"
#include "UI/VantroTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace vantro {

namespace {

// The keycap is the 80-point key at 0.65. A lone key ("Fn") keeps its 28-point caption; a
// combination ("Ctrl + Alt + Space") is written on one line, its names joined without spaces,
// on a key that widens to fit it (up to keycapMaximumWidth), in a caption that shrinks no
// further than the two-line keys of before did.
VantroLargeKeycap::Options keycapOptions(const QString& label)
{
    VantroLargeKeycap::Options options {
        .scale = 0.65, .lineLimit = 1, .minimumScaleFactor = 1, .fontSize = 28
    };
    if (label.contains(u' ')) {
        options.maximumWidth = OnboardingActionCard::keycapMaximumWidth / options.scale;
        options.minimumScaleFactor = 0.7;
        options.fontSize = 16;
        options.captionInset = 12;
        options.tightJoins = true;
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

    // A wider key moves the texts right, and keeps them as clear of the button as of the key;
    // they shrink a little rather than lose their ends.
    const bool wideKey = m_keycap->geometry().right() + 1 + keycapGap > titleFrame.left();
    const int textLeft = wideKey ? m_keycap->geometry().right() + 1 + keycapGap : titleFrame.left();
    const int textRight = wideKey ? buttonFrame.left() - keycapGap : titleFrame.right() + 1;
    const auto column = [&](const QRect& frame) {
        return QRect(textLeft, frame.top(), textRight - textLeft, frame.height());
    };
    m_title = new FittedLabel(title, VantroTheme::bodyEmphasis(), VantroTheme::Palette::primaryText(), this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_title->setMinimumScaleFactor(0.8);
    m_title->setGeometry(column(titleFrame));

    m_detail = new FittedLabel(detail, VantroTheme::caption(), VantroTheme::Palette::secondaryText(), this);
    m_detail->setObjectName(QStringLiteral("detail"));
    m_detail->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_detail->setMinimumScaleFactor(0.8);
    m_detail->setGeometry(column(detailFrame));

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
