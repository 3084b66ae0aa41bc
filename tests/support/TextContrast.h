#pragma once

#include <QColor>
#include <QStringList>

class QWidget;

namespace vantro::test {

// The contrast ratio of two opaque colours as WCAG 2 defines it: (L1 + 0.05) / (L2 + 0.05) of
// their relative luminances, the lighter one first; from 1 (equal) to 21 (black on white).
double contrastRatio(const QColor& first, const QColor& second);

// Every text label (TextLabel) under `root` against what is painted beneath it: the label's
// palette colour, resolved for the appearance it draws with (and a link's colour for its link),
// against the colour most of the label's area shows when the tree is drawn without its texts.
// One line per colour below `minimum`, naming the label, both colours and the ratio.
QStringList textContrastProblems(QWidget* root, double minimum = 4.5);

} // namespace vantro::test
