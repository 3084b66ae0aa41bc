/*
 * Joins the runs into one string for a single QTextLayout, so lines wrap across run borders, and
 * keeps a run's own font as a format range over that string.
 */
#include "UI/CustomAI/CustomAITextRuns.h"

#include <QPainter>
#include <QTextLayout>

namespace vantro {

void paintTextRuns(QPainter& painter, const QList<CustomAISettingsPresentation::TextRun>& runs,
    const QFont& base, const QColor& colour, const QRectF& frame, Qt::Alignment alignment, qreal lineSpacing)
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : runs) {
        if (run.font && !run.text.isEmpty()) {
            QTextLayout::FormatRange range;
            // The start is read before the run is appended: for "Use " and "Pro" the second range
            // starts at 4 with length 3. Empty runs need no range.
            range.start = static_cast<int>(text.size());
            range.length = static_cast<int>(run.text.size());
            range.format.setFont(*run.font);
            formats.append(range);
        }
        text += run.text;
    }
    QTextLayout layout(text, base, painter.device());
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.setFormats(formats);
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The line breaks at this width, so it must be set before height() is read for the next
        // line's y.
        line.setLineWidth(frame.width());
        line.setPosition(QPointF(0, y));
        y += line.height() + lineSpacing;
    }
    layout.endLayout();
    painter.save();
    painter.setPen(colour);
    layout.draw(&painter, frame.topLeft());
    painter.restore();
}

} // namespace vantro
