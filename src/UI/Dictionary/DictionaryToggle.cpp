/*
 * Draws the switch with QPainter and reports clicks without changing its own value. A click calls
 * the callback with the opposite of m_isOn, and the picture stays as it was until setOn() stores a
 * new value and schedules a repaint.
 */
#include "UI/Dictionary/DictionaryToggle.h"

#include "UI/Appearance.h"
#include "UI/VantroTheme.h"

#include <QPainter>

namespace vantro {

DictionaryToggle::DictionaryToggle(
    bool isOn, const QString& label, std::function<void(bool)> set, QWidget* parent)
    : ThemedButton(parent)
    , m_isOn(isOn)
    , m_set(std::move(set))
{
    setFixedSize(designSize);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setLabel(label);
    setOn(isOn);
    connect(this, &QAbstractButton::clicked, this, [this] {
        // An empty callback is allowed; the click then does nothing. Calling an empty
        // std::function would throw.
        if (m_set)
            m_set(!m_isOn);
    });
}

void DictionaryToggle::setOn(bool isOn)
{
    m_isOn = isOn;
    setAccessibleDescription(isOn ? QStringLiteral("1") : QStringLiteral("0"));
    update();
}

void DictionaryToggle::setLabel(const QString& label)
{
    setAccessibleName(label);
}

void DictionaryToggle::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    painter.setPen(Qt::NoPen);
    // Colours are resolved at each paint, so no resolved colour is kept in a member.
    painter.setBrush(Appearance::resolve(
        m_isOn ? VantroTheme::Palette::inverseSurface() : VantroTheme::Palette::fieldAction(), this));
    painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
    constexpr qreal margin = 3;
    constexpr qreal knob = 22;
    // At the design width of 52 the knob starts at 52 - 3 - 22 = 27 when on and at 3 when off.
    const qreal x = m_isOn ? frame.width() - margin - knob : margin;
    painter.setBrush(Appearance::resolve(VantroTheme::Palette::raised(), this));
    painter.drawEllipse(QRectF(x, margin, knob, knob));
}

} // namespace vantro
