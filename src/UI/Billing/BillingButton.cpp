/*
 * Draws one of four button looks by combining the button's kind with its enabled, pressed and
 * option state. The setters only store a value and request a repaint; labelColor(), fillColor()
 * and fillOpacity() then derive the look from the current state whenever they are called.
 * isFilled() is the shared test that keeps a plan button's fill, outline and label colour in step.
 * Painting goes from fill to outline to icon to title, with the icon and title centred as one
 * group.
 */
#include "UI/Billing/BillingButton.h"

#include "UI/Appearance.h"
#include "UI/Billing/BillingFont.h"
#include "UI/FittedText.h"
#include "UI/ImageAsset.h"
#include "UI/VantroTheme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

using Palette = VantroTheme::Palette;

qreal cornerRadiusOf(BillingButton::Kind kind)
{
    return kind == BillingButton::Kind::quota ? 8 : 11;
}

qreal iconSideOf(BillingButton::Kind kind)
{
    return kind == BillingButton::Kind::plan ? 24 : 18;
}

} // namespace

BillingButton::BillingButton(Kind kind, const QString& objectName, QWidget* parent)
    : ThemedButton(parent)
    , m_kind(kind)
{
    setObjectName(objectName);
    setCursor(Qt::PointingHandCursor);
    // The button can be reached with the Tab key, but a click does not move the focus to it.
    setFocusPolicy(Qt::TabFocus);
    const bool small = kind == Kind::quota || kind == Kind::link;
    setFont(BillingFont::font(small ? 12 : 14, QFont::Medium));
}

void BillingButton::setFilledWhenEnabled(bool value)
{
    m_filledWhenEnabled = value;
    update();
}

void BillingButton::setAccentWhenDisabled(bool value)
{
    m_accentWhenDisabled = value;
    update();
}

void BillingButton::setIconAsset(const QString& name)
{
    m_iconAsset = name;
    update();
}

bool BillingButton::isFilled() const
{
    // Needs all three conditions, so disabling a plan button drops its fill without touching the
    // stored option.
    return m_kind == Kind::plan && m_filledWhenEnabled && isEnabled();
}

ThemeColor BillingButton::labelColor() const
{
    switch (m_kind) {
    case Kind::plan:
        if (isFilled())
            return Palette::billingOnInverseText();
        // Reached whenever a plan button is not filled, so the accent option also colours an
        // enabled button whose filled option is off.
        return m_accentWhenDisabled ? Palette::membershipAccent() : Palette::billingSecondaryText();
    case Kind::inverse:
    case Kind::quota:
        return Palette::billingOnInverseText();
    case Kind::link:
        break;
    }
    return Palette::warmAccent();
}

ThemeColor BillingButton::fillColor() const
{
    switch (m_kind) {
    case Kind::plan:
        return isFilled() ? Palette::membershipAccent() : Palette::billingRaised();
    case Kind::inverse:
    case Kind::quota:
        return Palette::billingInverseSurface();
    case Kind::link:
        break;
    }
    // A link has no fill; paintEvent() skips the shape for it altogether.
    return ThemeColor::fixed(Qt::transparent);
}

qreal BillingButton::fillOpacity() const
{
    switch (m_kind) {
    case Kind::plan:
        // An unfilled plan button keeps this opacity while pressed too; the pressed state changes
        // only filled ones.
        if (!isFilled())
            return 0.64;
        return isDown() ? 0.74 : 1.0;
    case Kind::inverse:
        return isDown() ? 0.74 : 1.0;
    case Kind::quota:
        return isDown() ? 0.78 : 1.0;
    case Kind::link:
        break;
    }
    return 0;
}

bool BillingButton::event(QEvent* event)
{
    // The look follows the enabled state as well as the appearance.
    if (event->type() == QEvent::EnabledChange)
        update();
    return ThemedButton::event(event);
}

void BillingButton::paintEvent(QPaintEvent*)
{
    const ColorScheme scheme = Appearance::colorSchemeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = rect();
    QPainterPath shape;
    // The half-unit inset keeps the one-wide outline, which is centred on the path, inside the
    // widget's edges.
    shape.addRoundedRect(
        bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadiusOf(m_kind), cornerRadiusOf(m_kind));
    if (m_kind != Kind::link) {
        // The opacity applies to the fill alone; without the save and restore, the outline, icon
        // and title would fade with it.
        painter.save();
        painter.setOpacity(fillOpacity());
        painter.fillPath(shape, fillColor().resolve(scheme));
        painter.restore();
        if (m_kind == Kind::plan && !isFilled())
            painter.strokePath(shape, QPen(Palette::billingBorder().resolve(scheme), 1));
    }

    const QColor label = labelColor().resolve(scheme);
    const bool plan = m_kind == Kind::plan;
    const qreal padding = plan ? 12 : 0;
    const qreal iconSide = m_iconAsset.isEmpty() ? 0 : iconSideOf(m_kind);
    const qreal spacing = m_iconAsset.isEmpty() ? 0 : 4;
    // The width left for the title: a plan button 200 wide with an icon has 200 - 24 - 24 - 4 =
    // 148.
    const qreal available = bounds.width() - 2 * padding - iconSide - spacing;
    // Only a plan title may shrink, down to 0.72 of its size; the other kinds pass 1.0 and keep
    // theirs. The width passed is at least 1, even when the padding and icon use up the button.
    const FittedText fitted
        = FittedText::fit(text(), font(), std::max<qreal>(1, available), 1, plan ? 0.72 : 1.0);
    // value(0) gives an empty string if the fit produced no lines, where indexing would be out of
    // range.
    const QString line = fitted.lines.value(0);
    const QFontMetricsF metrics(fitted.font);
    const qreal textWidth = std::min(available, metrics.horizontalAdvance(line));
    const qreal total = iconSide + spacing + textWidth;
    // Centres the icon and title together: with a 24-wide icon, a gap of 4 and a title of 80 in a
    // width of 200, the group is 108 wide and starts at 46, and the title starts at 74.
    qreal x = (bounds.width() - total) / 2;
    if (!m_iconAsset.isEmpty()) {
        const QColor tint = plan ? Palette::membershipAccent().resolve(scheme) : label;
        ImageAsset::paintTemplate(
            painter, m_iconAsset, QRectF(x, (bounds.height() - iconSide) / 2, iconSide, iconSide), tint);
        x += iconSide + spacing;
    }
    painter.setFont(fitted.font);
    painter.setPen(label);
    // The extra unit of width leaves room for rounding in the measured text.
    painter.drawText(QRectF(x, 0, textWidth + 1, bounds.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
}

} // namespace vantro
