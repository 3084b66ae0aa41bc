/*
 * Finds the largest font size, going down in steps, at which a text fits the width and line limit,
 * and returns that font with the lines to draw. fit() asks wrap() for lines at each size and
 * fits() to judge them. If the smallest size still fails, it joins the surplus text onto the last
 * allowed line and cuts it with an ellipsis.
 */
#include "UI/FittedText.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace vantro {

namespace {

    constexpr qreal shrinkStep = 0.5;

    QStringList wrap(const QString& text, const QFont& font, qreal width)
    {
        QString laidOut = FittedText::withUnbrokenCompounds(text);
        // QTextLayout breaks at a line separator, not at a newline. The swap is one character for
        // one, so line positions still index the original text.
        laidOut.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(laidOut, font);
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QStringList lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            // The text's own characters: the non-breaking hyphens were only for the layout.
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
        return lines;
    }

    bool fits(const QStringList& lines, const QFont& font, qreal width, int lineLimit)
    {
        if (lines.size() > lineLimit)
            return false;
        const QFontMetricsF metrics(font);
        // An empty list of lines counts as fitting.
        return std::ranges::all_of(lines, [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; });
    }

} // namespace

QString FittedText::withUnbrokenCompounds(const QString& text)
{
    QString laidOut = text;
    // The loop skips the first and last characters so that both neighbours exist. Digits are not
    // letters, so the hyphen in "1-2" stays as it is.
    for (qsizetype index = 1; index + 1 < laidOut.size(); ++index) {
        if (laidOut[index] == u'-' && laidOut[index - 1].isLetter() && laidOut[index + 1].isLetter())
            laidOut[index] = QChar(0x2011);
    }
    return laidOut;
}

FittedText FittedText::fit(
    const QString& text, const QFont& font, qreal width, int lineLimit, qreal minimumScaleFactor)
{
    lineLimit = std::max(1, lineLimit);
    const qreal fullSize = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
    const qreal smallest = fullSize * std::clamp(minimumScaleFactor, 0.01, 1.0);
    QFont candidate = font;
    // The max() makes the last step land exactly on the smallest size, which ends the loop. A full
    // size of 15 with factor 0.9 tries 15, 14.5, 14 and 13.5.
    for (qreal size = fullSize;; size = std::max(smallest, size - shrinkStep)) {
        // Pixel sizes are whole numbers, so a step is rounded up: 14.5 is measured as 15 and 13.5
        // as 14.
        candidate.setPixelSize(std::max(1, static_cast<int>(std::ceil(size))));
        const QStringList lines = lineLimit == 1 ? QStringList { text } : wrap(text, candidate, width);
        if (fits(lines, candidate, width, lineLimit))
            return { candidate, lines };
        if (size <= smallest)
            break;
    }
    // Still too long at the smallest size: keep the allowed lines, cutting the last one.
    QStringList lines = lineLimit == 1 ? QStringList { text } : wrap(text, candidate, width);
    const QFontMetricsF metrics(candidate);
    QStringList kept = lines.mid(0, lineLimit);
    // With a limit of 2 and four wrapped lines, lines two to four are joined here and replace line
    // two, so the ellipsis falls where the width runs out and not at an earlier word break.
    QString last = lines.mid(lineLimit - 1).join(u' ');
    if (!kept.isEmpty())
        kept.removeLast();
    kept << metrics.elidedText(last, Qt::ElideRight, width);
    return { candidate, kept };
}

} // namespace vantro
