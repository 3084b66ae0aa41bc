/*
 * Paints a dot and a caption in one row and fixes its own size from the caption's measured width.
 * sizeHint() and paintEvent() must keep using the same font, dot size and gap, or the caption
 * would no longer fit the label.
 */
#include "UI/VantroStatusLabel.h"

#include "UI/VantroTheme.h"

#include <QPainter>
#include <cmath>

namespace vantro {

VantroStatusLabel::VantroStatusLabel(const QString& text, const ThemeColor& dotColor, QWidget* parent)
    : ThemedView(parent)
    , m_text(text)
    , m_dotColor(dotColor)
{
    setFont(VantroTheme::status());
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

QSize VantroStatusLabel::sizeHint() const
{
    const qreal caption = QFontMetricsF(VantroTheme::status()).horizontalAdvance(m_text);
    // Rounded up because a widget's width is whole: a caption 41.2 wide gives 8 + 12 + 42 = 62,
    // where truncating would leave it too little room.
    return { dotSide + spacing + static_cast<int>(std::ceil(caption)), rowHeight };
}

void VantroStatusLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color(m_dotColor));
    // Centres the dot in the row: (20 - 8) / 2 puts its top at 6.
    painter.drawEllipse(QRectF(0, (rowHeight - dotSide) / 2.0, dotSide, dotSide));
    painter.setFont(VantroTheme::status());
    painter.setPen(color(VantroTheme::Palette::secondaryText()));
    painter.drawText(QRectF(dotSide + spacing, 0, width() - dotSide - spacing, rowHeight),
        Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
}

} // namespace vantro
