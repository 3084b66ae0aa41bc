#pragma once

#include <QString>
#include <QStringList>

class QWidget;

namespace vantro::test {

// Looks at every piece of text a widget tree draws, whatever draws it (labels, buttons, views
// that paint their own texts), in the interface font registered for the process:
// - a run that ends a text with an ellipsis the text itself does not have is elided;
// - a run whose glyph outlines leave the widget that draws it, or the clip it draws in, is cut
//   (a descender below a fixed-height title, a caption across a keycap's border).
// - a control's one-line text (a button's caption, a keycap's legend) drawn over several lines
//   is wrapped;
// - a compound split at its hyphen across two lines ("Shift-" / "only") is broken;
// - a text a widget paints itself that runs into one of the controls it lays over it (a button,
//   a field), or comes within a few pixels beside one (a status line against a button), is
//   crowded;
// - a run cut by the area its parents show (a label wider than the body it scrolls in).
// A text's own ellipsis ("Checking…") counts when some widget of the tree shows or names the
// whole text. Text inside a scrolled area only has to fit across. Returns one line per fault,
// naming the widget, the text and where it went out; empty when everything fits.
// `userContent` names texts that are the user's own data (dictionary entries), which a view
// may shorten by design; an elision of one of them is not a fault.
QStringList textFitProblems(QWidget* root, const QStringList& userContent = {});

} // namespace vantro::test
