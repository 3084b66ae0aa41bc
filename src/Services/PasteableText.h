#pragma once

#include <QString>
#include <QStringView>

namespace vantro {

enum class PasteDestination { textField, terminal };

// The text as it may be handed to another application: every C0 and C1 control character
// (U+0000-U+001F, U+007F-U+009F) removed except line feed and tab, and every bidirectional
// embedding, override and isolate control (U+202A-U+202E, U+2066-U+2069) removed, so the
// text cannot show in another order than it was spoken. Into a terminal a line feed would
// be a pressed Enter and run the line: there each line break (with the spaces around it)
// becomes one space. Nothing else changes, so an escape sequence loses its ESC and keeps
// its printable tail.
QString pasteableText(QStringView text, PasteDestination destination = PasteDestination::textField);

} // namespace vantro
