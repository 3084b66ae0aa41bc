#pragma once

#include "Platform/Keyboard/PasteChord.h"

#include <QList>
#include <QtGlobal>

#include <chrono>

namespace vantro {

// Whether any of the processes offers an enabled plain paste command in its menus right now,
// the one `chord` presses (Control+V; Control+Shift+V in a terminal); answered within `budget`
// (what was not read in time offers nothing).
class TextPasteCommandCapabilityQuerying {
public:
    virtual ~TextPasteCommandCapabilityQuerying() = default;
    virtual bool isPlainTextPasteCommandEnabled(
        const QList<qint32>& processIdentifiers, std::chrono::milliseconds budget, PasteChord chord)
        = 0;
    // Whether the last answer was "no" only because its time ran out before every menu that
    // might hold the item was read: too slow to tell, not a menu without paste.
    virtual bool lastAnswerCutShort() const { return false; }
};

} // namespace vantro
