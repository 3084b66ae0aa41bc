#pragma once

#include <QString>

namespace vantro {

// Work the reducer asks the engine to perform, in the order returned.
class DictationEffect {
public:
    enum class Kind {
        prepareFinal, // carries the final transcript
        insert, // carries the text to deliver
        captureTarget,
        startSession,
        stopAndFinalize,
        cancelSession,
        releaseSession,
    };

    static DictationEffect prepareFinal(QString text) { return { Kind::prepareFinal, std::move(text) }; }
    static DictationEffect insert(QString text) { return { Kind::insert, std::move(text) }; }
    static DictationEffect captureTarget() { return { Kind::captureTarget, {} }; }
    static DictationEffect startSession() { return { Kind::startSession, {} }; }
    static DictationEffect stopAndFinalize() { return { Kind::stopAndFinalize, {} }; }
    static DictationEffect cancelSession() { return { Kind::cancelSession, {} }; }
    static DictationEffect releaseSession() { return { Kind::releaseSession, {} }; }

    Kind kind() const { return m_kind; }
    // The text of prepareFinal and insert; empty for the other cases.
    const QString& text() const { return m_text; }

    friend bool operator==(const DictationEffect&, const DictationEffect&) = default;

private:
    DictationEffect(Kind kind, QString text)
        : m_kind(kind)
        , m_text(std::move(text))
    {
    }

    Kind m_kind;
    QString m_text;
};

const char* debugName(DictationEffect::Kind kind);

} // namespace vantro
