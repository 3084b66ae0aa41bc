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

    // The text to lay out in place of `text`, character for character: a hyphen between two
    // letters becomes a non-breaking one, so a compound such as "Shift-only" never splits
    // across lines (in a Chinese sentence that leaves half an English word on each line).
    static QString withUnbrokenCompounds(const QString& text);
};

} // namespace vantro
