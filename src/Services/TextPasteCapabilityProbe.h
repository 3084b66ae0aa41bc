#pragma once

#include <QList>
#include <QtGlobal>

#include <memory>

namespace vantro {

class PasteboardTransactionServing;
class TextPasteCommandCapabilityQuerying;
class TransientPasteInserter;

// Asks whether an application would accept a plain paste now. Applications enable their
// paste command only while the clipboard holds something pasteable, so the probe puts a
// word joiner there for the question and then puts the user's content back.
//
// A paste's restore may still be pending when the probe runs; the probe then has that
// restore run first. Otherwise it would save the dictated text as "the user's content",
// the paste's restore would find the clipboard changed and give up, and the dictation
// would replace what the user had copied.
class TextPasteCapabilityProbe {
public:
    static constexpr char16_t probeCharacter = u'\u2060';

    TextPasteCapabilityProbe(std::shared_ptr<PasteboardTransactionServing> pasteboard,
        std::shared_ptr<TextPasteCommandCapabilityQuerying> query,
        std::weak_ptr<TransientPasteInserter> pendingPaste = {});

    bool canPastePlainText(const QList<qint32>& processIdentifiers);

private:
    std::shared_ptr<PasteboardTransactionServing> m_pasteboard;
    std::shared_ptr<TextPasteCommandCapabilityQuerying> m_query;
    std::weak_ptr<TransientPasteInserter> m_pendingPaste;
};

} // namespace vantro
