/*
 * Draws the onboarding progress from a list of items and a list of node heights. setItems stores
 * the items, derives the accessible name and the widget's width from their titles and asks for a
 * repaint; paintEvent then strokes the curve and lays the nodes and titles over it. Items and node
 * heights are matched by index, and measuring and painting use the same caption font, so the width
 * set in fitWidth fits what is painted.
 */
#include "UI/OnboardingStatusSpineView.h"

#include "UI/ImageAsset.h"
#include "UI/VantroTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QRadialGradient>
#include <cmath>

namespace vantro {

namespace {

// Scales the alpha the colour already has instead of replacing it: a colour at 0.5 with an opacity
// of 0.52 ends at 0.26.
QColor withOpacity(QColor colour, qreal opacity)
{
    colour.setAlphaF(colour.alphaF() * opacity);
    return colour;
}

} // namespace

OnboardingStatusSpineView::OnboardingStatusSpineView(
    QList<OnboardingSpineItem> items, qreal nodeX, QList<qreal> nodeY, QWidget* parent)
    : ThemedView(parent)
    , m_nodeX(nodeX)
    , m_nodeY(std::move(nodeY))
{
    // spinePath reads heights 0 to 3 however few items there are. The heights must be in place
    // before setItems, which checks the items against them.
    Q_ASSERT(m_nodeY.size() >= 4);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setItems(std::move(items));
}

void OnboardingStatusSpineView::setItems(QList<OnboardingSpineItem> items)
{
    Q_ASSERT(items.size() <= m_nodeY.size());
    m_items = std::move(items);
    QStringList titles;
    for (const OnboardingSpineItem& item : m_items)
        titles << item.title;
    setAccessibleName(titles.join(u'\n'));
    fitWidth();
    update();
}

void OnboardingStatusSpineView::fitWidth()
{
    const QFontMetricsF metrics(VantroTheme::caption());
    // Starting from the frame's width keeps short titles from narrowing the widget. A title 120.3
    // wide gives 34 + 121 + 1 = 156, while one of up to 97 stays within 132. The extra 1 matches
    // the one paintEvent adds to the text's rectangle.
    qreal widest = frameSize.width();
    for (const OnboardingSpineItem& item : m_items)
        widest = std::max(widest, titleX + std::ceil(metrics.horizontalAdvance(item.title)) + 1);
    setFixedSize(static_cast<int>(std::ceil(widest)), frameSize.height());
}

QPainterPath OnboardingStatusSpineView::spinePath() const
{
    // The control points are drawn for the onboarding screen's node positions: each segment is
    // a shallow S-curve on either side of nodeX.
    QPainterPath path(QPointF(m_nodeX, m_nodeY[0]));
    // Only the end points follow m_nodeX and m_nodeY. The control points are absolute, so moving a
    // node without redrawing them distorts the curve.
    path.cubicTo(QPointF(33, 47), QPointF(3, 78), QPointF(m_nodeX, m_nodeY[1]));
    path.cubicTo(QPointF(-3, 143), QPointF(30, 176), QPointF(m_nodeX, m_nodeY[2]));
    path.cubicTo(QPointF(29, 239), QPointF(0, 271), QPointF(m_nodeX, m_nodeY[3]));
    return path;
}

QPointF OnboardingStatusSpineView::titleOrigin(int index) const
{
    // The text's top lies 8 above the node's centre, so a node at 112 has its title start at 104.
    return { titleX, m_nodeY[index] - 8 };
}

void OnboardingStatusSpineView::paintNode(QPainter& painter, QPointF centre, OnboardingSpineState state) const
{
    const qreal radius = nodeDiameter / 2;
    // Soft shadow below the disc: black at 8 %, blurred over 4, 2 lower.
    QRadialGradient shadow(centre + QPointF(0, 2), radius + 4);
    // With a radius of 11 this stop is 11 / 15 - 0.15, about 0.58: the shadow keeps its full
    // strength to about 8.75 from its centre, then fades to nothing at 15.
    shadow.setColorAt(radius / (radius + 4) - 0.15, QColor(0, 0, 0, 20));
    shadow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shadow);
    painter.drawEllipse(centre + QPointF(0, 2), radius + 4, radius + 4);

    const qreal discOpacity = state == OnboardingSpineState::upcoming ? 0.52 : 0.96;
    painter.setBrush(withOpacity(color(VantroTheme::Palette::nodeSurface()), discOpacity));
    painter.drawEllipse(centre, radius, radius);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color(VantroTheme::Palette::border()), 1));
    // A pen 1 wide straddles its path, so a radius smaller by 0.5 keeps the border's outer edge on
    // the disc's edge.
    painter.drawEllipse(centre, radius - 0.5, radius - 0.5);

    // Without this the dots below would be outlined with the border's pen.
    painter.setPen(Qt::NoPen);
    switch (state) {
    case OnboardingSpineState::complete:
        ImageAsset::paintTemplate(painter, QStringLiteral("Checkmark"),
            QRectF(centre - QPointF(5, 5), QSizeF(10, 10)), color(VantroTheme::Palette::success()));
        break;
    case OnboardingSpineState::current:
        painter.setBrush(color(VantroTheme::Palette::warmAccent()));
        painter.drawEllipse(centre, 3.5, 3.5);
        break;
    case OnboardingSpineState::upcoming:
        painter.setBrush(withOpacity(color(VantroTheme::Palette::border()), 0.46));
        painter.drawEllipse(centre, 2, 2);
        break;
    }
}

void OnboardingStatusSpineView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen line(withOpacity(color(VantroTheme::Palette::warmLine()), 0.78), 1.25);
    line.setCapStyle(Qt::RoundCap);
    line.setJoinStyle(Qt::RoundJoin);
    // The line goes first so that the nodes lie over it; a disc at 0.52 opacity still lets it show
    // through.
    painter.strokePath(spinePath(), line);

    const QFontMetricsF metrics(VantroTheme::caption());
    for (int i = 0; i < m_items.size(); ++i) {
        paintNode(painter, QPointF(m_nodeX, m_nodeY[i]), m_items[i].state);
        // Pen and font are set again for each title because paintNode leaves the painter without a
        // pen, and text drawn that way would not appear.
        painter.setFont(VantroTheme::caption());
        painter.setPen(color(VantroTheme::Palette::secondaryText()));
        const QPointF origin = titleOrigin(i);
        painter.drawText(
            QRectF(origin, QSizeF(metrics.horizontalAdvance(m_items[i].title) + 1, metrics.height())),
            Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, m_items[i].title);
    }
}

} // namespace vantro
