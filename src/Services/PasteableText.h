#pragma once

#include <QString>
#include <QStringView>

namespace vantro {

// The text as it may be handed to another application: every C0 and C1 control character
// (U+0000-U+001F, U+007F-U+009F) removed except line feed and tab. Nothing else changes, so
// an escape sequence loses its ESC and keeps its printable tail.
QString pasteableText(QStringView text);

} // namespace vantro
