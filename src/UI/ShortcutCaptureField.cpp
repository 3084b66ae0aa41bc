/*
 * Draws a two-line button by hand: a dark base, a gradient face set into it, and a main text above
 * a dimmer secondary one. setTexts() stores both strings and requests a repaint; paintEvent() then
 * fits each to the current width and centres the pair vertically. Nothing fitted is cached, so a
 * paint always works from the latest strings. Capturing keys is not done here.
 */
#include "UI/ShortcutCaptureField.h"

#include "UI/Shadow.h"
#include "UI/VantroTheme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace vantro {

namespace {

QColor rgb(qreal red, qreal green, qreal blue, qreal alpha = 1)
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

const QColor textColour = rgb(0.95, 0.94, 0.92);

// Built on each call instead of as a constant like the colour above, since fonts should not be
// created before the application object exists.
QFont mainFont()
{
    return VantroTheme::font(VantroTheme::postScriptName(QFont::Bold), 16);
}
QFont secondaryFont()
{
    return VantroTheme::font(VantroTheme::postScriptName(QFont::Normal), 12);
}

QPainterPath rounded(const QRectF& rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

ShortcutCaptureField::ShortcutCaptureField(QWidget* parent)
    : ThemedButton(parent)
{
    setObjectName(QStringLiteral("shortcut.capture-field"));
    setFixedSize(fieldSize);
    // Neither a click nor the Tab key moves the keyboard focus to the field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    applyVantroShadow(this, 0.3, 5, QPointF(0, 4));
}

void ShortcutCaptureField::setTexts(const QString& mainText, const QString& secondaryText)
{
    m_mainText = mainText;
    m_secondaryText = secondaryText;
    // Painting uses m_mainText; the button's own text and the accessible properties are kept in
    // step with it for code and assistive tools that read those.
    setText(mainText);
    setAccessibleName(mainText);
    setAccessibleDescription(secondaryText);
    // Needed when only the secondary text changes, which the base button does not know as
    // something to draw.
    update();
}

FittedText ShortcutCaptureField::fittedMainText() const
{
    return FittedText::fit(m_mainText, mainFont(), width() - 2 * textInset, 1, 0.68);
}

FittedText ShortcutCaptureField::fittedSecondaryText() const
{
    return FittedText::fit(m_secondaryText, secondaryFont(), width() - 2 * textInset, 1, 0.72);
}

void ShortcutCaptureField::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A 1-wide pen is centred on its path, so the half-pixel inset makes the outline fill whole
    // pixels and keeps it inside the widget. The face below gets the same half pixel on top of
    // faceInset.
    const QRectF base = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor baseColour = rgb(0.102, 0.102, 0.102);
    painter.setPen(QPen(baseColour, 1));
    painter.setBrush(baseColour);
    painter.drawPath(rounded(base, cornerRadius));

    const QRectF face
        = QRectF(rect()).adjusted(faceInset + 0.5, faceInset + 0.5, -faceInset - 0.5, -faceInset - 0.5);
    QLinearGradient fill(face.topLeft(), face.bottomLeft());
    fill.setColorAt(0, rgb(0.2, 0.188, 0.18));
    fill.setColorAt(1, rgb(0.122, 0.11, 0.102));
    painter.setPen(QPen(rgb(0.251, 0.239, 0.231), 1));
    painter.setBrush(fill);
    painter.drawPath(rounded(face, cornerRadius));

    const FittedText main = fittedMainText();
    const FittedText secondary = fittedSecondaryText();
    // Measured from the fitted fonts, not the nominal ones, so the pair stays centred after
    // shrinking. A block 40 high in a field 60 high, for example, would start at 10.
    const qreal mainHeight = QFontMetricsF(main.font).height();
    const qreal secondaryHeight = QFontMetricsF(secondary.font).height();
    const qreal blockHeight = mainHeight + textSpacing + secondaryHeight;
    const qreal top = (height() - blockHeight) / 2;
    const QRectF textColumn(textInset, top, width() - 2 * textInset, blockHeight);
    painter.setPen(textColour);
    painter.setFont(main.font);
    // The fit was asked for one line, so only the first is drawn; value(0) gives an empty string
    // if there is none.
    painter.drawText(QRectF(textColumn.left(), top, textColumn.width(), mainHeight),
        Qt::AlignCenter | Qt::TextSingleLine, main.lines.value(0));
    // A copy is dimmed, as the shared colour is constant and also serves the main text.
    QColor dim = textColour;
    dim.setAlphaF(0.4f);
    painter.setPen(dim);
    painter.setFont(secondary.font);
    painter.drawText(
        QRectF(textColumn.left(), top + mainHeight + textSpacing, textColumn.width(), secondaryHeight),
        Qt::AlignCenter | Qt::TextSingleLine, secondary.lines.value(0));
}

} // namespace vantro
