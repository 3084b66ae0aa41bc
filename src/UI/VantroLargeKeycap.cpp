/*
 * Paints a dark key with a fitted caption, in one of two sizing modes. At scale 1 the widget takes
 * part in layouts and paints at its actual size. At another scale its size is fixed in the
 * constructor: the key is worked out unscaled and the painter applies the scale. Both modes take
 * the text from legend and the font from captionFont, so measuring and painting agree.
 */
#include "UI/VantroLargeKeycap.h"

#include "Product/ProductPresentation.h"
#include "UI/Shadow.h"
#include "UI/VantroTheme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace {

    constexpr qreal outerRadius = 17;
    constexpr qreal faceRadius = 12;

    QColor grey(int level, qreal alpha = 1)
    {
        QColor colour(level, level, level);
        colour.setAlphaF(alpha);
        return colour;
    }

    QPainterPath rounded(const QRectF& rect, qreal radius)
    {
        QPainterPath path;
        path.addRoundedRect(rect, radius, radius);
        return path;
    }

    // A one-pixel line just inside the shape's edge.
    void strokeInside(QPainter& painter, const QRectF& rect, qreal radius, const QColor& colour)
    {
        painter.fillPath(rounded(rect, radius).subtracted(rounded(rect.adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1))),
            colour);
    }

    QFont captionFont(qreal fontSize)
    {
        QFont font = VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), static_cast<int>(std::lround(fontSize)));
        return font;
    }

} // namespace

VantroLargeKeycap::VantroLargeKeycap(const QString& label, QWidget* parent)
    : VantroLargeKeycap(label, Options {}, parent)
{
}

VantroLargeKeycap::VantroLargeKeycap(const QString& label, Options options, QWidget* parent)
    : ThemedView(parent)
    , m_label(label)
    , m_options(options)
{
    if (m_options.scale == 1) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setMinimumWidth(static_cast<int>(keySide));
        if (m_options.maximumWidth)
            setMaximumWidth(static_cast<int>(std::floor(*m_options.maximumWidth)));
        setFixedHeight(static_cast<int>(keySide));
        resize(sizeHint());
    } else {
        setFixedSize(static_cast<int>(std::lround(scaledKeyWidth() * m_options.scale)),
            static_cast<int>(std::lround(keySide * m_options.scale)));
    }
    // Blur and offset grow with the scale, so the shadow keeps its proportion to the key.
    applyVantroShadow(this, 0.20, 9 * m_options.scale, QPointF(0, 8 * m_options.scale));
    applyTexts();
}

QString VantroLargeKeycap::accessibilityLabel(VantroLanguage language, const QString& label)
{
    // Joined without a separator, so any space between the two must be part of the lead.
    return ProductPresentation::screenTexts(language).keycapLead + label;
}

// Uses the full label, so tightening the joins changes the drawn caption but not the accessible
// name.
void VantroLargeKeycap::applyTexts() { setAccessibleName(accessibilityLabel(language(), m_label)); }

QString VantroLargeKeycap::legend() const
{
    if (!m_options.tightJoins)
        return m_label;
    QString legend = m_label;
    // Example: "Ctrl + K" is measured and drawn as "Ctrl+K". A plus sign without a space on both
    // sides is left as it is.
    legend.replace(QStringLiteral(" + "), QStringLiteral("+"));
    return legend;
}

QSize VantroLargeKeycap::sizeHint() const
{
    // The size was fixed in the constructor, so the hint just reports it.
    if (m_options.scale != 1)
        return size();
    const qreal caption = QFontMetricsF(captionFont(m_options.fontSize)).horizontalAdvance(legend());
    qreal width = std::max(keySide, std::ceil(caption) + 2 * m_options.captionInset);
    // Applied after the lower bound, so the maximum wins if the two conflict. caption() then fits
    // the text to the width the key really has.
    if (m_options.maximumWidth)
        width = std::min(width, *m_options.maximumWidth);
    return { static_cast<int>(std::ceil(width)), static_cast<int>(keySide) };
}

QSize VantroLargeKeycap::minimumSizeHint() const
{
    if (m_options.scale != 1)
        return size();
    return { static_cast<int>(keySide), static_cast<int>(keySide) };
}

QRectF VantroLargeKeycap::keyRect() const
{
    // In key coordinates before scaling; paintEvent must therefore set up its transform before
    // drawing with this rectangle.
    return m_options.scale == 1 ? QRectF(rect()) : QRectF(0, 0, scaledKeyWidth(), keySide);
}

qreal VantroLargeKeycap::scaledKeyWidth() const
{
    // Without a maximum wider than the key side there is no room to grow. The test also keeps the
    // bounds of the clamp below in order, as std::clamp requires.
    if (!m_options.maximumWidth || *m_options.maximumWidth <= keySide)
        return keySide;
    // As wide as the longest line the caption takes in the widest key allowed.
    const FittedText widest = FittedText::fit(legend(), captionFont(m_options.fontSize),
        *m_options.maximumWidth - 2 * m_options.captionInset, m_options.lineLimit, m_options.minimumScaleFactor);
    const QFontMetricsF metrics(widest.font);
    qreal line = 0;
    for (const QString& text : widest.lines)
        line = std::max(line, metrics.horizontalAdvance(text));
    // The line is rounded up so that the key is not narrower than the text just measured. Example:
    // a line of 90.2 with an inset of 12 gives 91 + 24 = 115, before the bounds apply.
    return std::clamp(std::ceil(line) + 2 * m_options.captionInset, keySide, *m_options.maximumWidth);
}

FittedText VantroLargeKeycap::caption() const
{
    const QRectF key = keyRect();
    return FittedText::fit(legend(), captionFont(m_options.fontSize), key.width() - 2 * m_options.captionInset,
        m_options.lineLimit, m_options.minimumScaleFactor);
}

void VantroLargeKeycap::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF key = keyRect();
    if (m_options.scale != 1) {
        // The last transform acts on the drawing first: the key's centre moves to the origin, is
        // scaled there, then goes to the widget's centre. The remainder from rounding the widget
        // size is thus shared by opposite sides.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(m_options.scale, m_options.scale);
        painter.translate(-key.width() / 2, -key.height() / 2);
    }
    const QPainterPath outline = rounded(key, outerRadius);
    // The base is filled as a plain rectangle, so the clip is what rounds its corners.
    painter.setClipPath(outline);

    QLinearGradient base(key.topLeft(), key.bottomLeft());
    base.setColorAt(0, grey(43));
    base.setColorAt(1, grey(9));
    painter.fillRect(key, base);

    // The margin is 9 below and 7 above, which leaves a deeper lip of the base showing under the
    // face.
    const QRectF face = key.adjusted(8, 7, -8, -9);
    QLinearGradient faceFill(face.topLeft(), face.bottomLeft());
    faceFill.setColorAt(0, grey(50));
    faceFill.setColorAt(1, grey(27));
    painter.fillPath(rounded(face, faceRadius), faceFill);
    strokeInside(painter, face, faceRadius, QColor(255, 255, 255, 102));
    painter.fillPath(rounded(QRectF(face.left(), face.top(), face.width(), 1), 0.5), QColor(255, 255, 255, 31));

    const FittedText fitted = caption();
    painter.setFont(fitted.font);
    painter.setPen(QColor(251, 250, 248));
    // Across, the caption keeps its inset; down, it stays on the face, above the lip.
    const QRectF captionArea = key.adjusted(m_options.captionInset, face.top() - key.top(),
        -m_options.captionInset, face.bottom() - key.bottom());
    // No word-wrap flag is given, so the line breaks are exactly the ones chosen by the fitting.
    painter.drawText(captionArea, Qt::AlignCenter, fitted.lines.join(u'\n'));

    // The clip is dropped so that the edge line, drawn last over the base, is not clipped a second
    // time along the same curve.
    painter.setClipping(false);
    strokeInside(painter, key, outerRadius, grey(5));
}

} // namespace vantro
