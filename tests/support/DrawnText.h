#pragma once

#include <QFont>
#include <QString>
#include <vector>

class QWidget;

namespace vantro::test {

// One piece of text as a widget drew it, with the font it was drawn in.
struct DrawnText {
    QString text;
    QFont font;
};

// Every non-blank piece of text a widget tree draws, whatever draws it (labels, buttons, line
// edits, views that paint their own texts), in drawing order. Graphics effects are switched
// off while the tree is drawn: they would draw into a picture first and hide the texts.
std::vector<DrawnText> drawnTexts(QWidget* root);

} // namespace vantro::test
