#pragma once

#include <QFont>
#include <QStringList>

namespace vantro {

// Fits a text into a width and a number of lines: the font shrinks step by step down to
// minimumScaleFactor of its size; if the text still does not fit, the last allowed line ends
// with an ellipsis.
struct FittedText {
    QFont font;
    QStringList lines;

    static FittedText fit(
        const QString& text, const QFont& font, qreal width, int lineLimit, qreal minimumScaleFactor);
};

} // namespace vantro
