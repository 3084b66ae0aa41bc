#pragma once

#include "Platform/Keyboard/PasteChord.h"

#include <QList>
#include <QtGlobal>

#include <chrono>
#include <memory>

namespace vantro {

class TextPasteCommandCapabilityQuerying;

// Asks whether an application would accept a plain paste now, from what its accessible
// menus say alone. The clipboard is never taken for the question: owning it even for a
// moment would make the user's copy die with this process when no clipboard manager runs.
class TextPasteCapabilityProbe {
public:
    explicit TextPasteCapabilityProbe(std::shared_ptr<TextPasteCommandCapabilityQuerying> query);

    // `chord` is how the paste would be pressed: its menu item is the one looked for.
    bool canPastePlainText(const QList<qint32>& processIdentifiers, std::chrono::milliseconds budget,
        PasteChord chord = PasteChord::controlV);
    // Whether the last "no" came from time running out rather than from the menus.
    bool lastAnswerCutShort() const { return m_cutShort; }

private:
    std::shared_ptr<TextPasteCommandCapabilityQuerying> m_query;
    bool m_cutShort = false;
};

} // namespace vantro
