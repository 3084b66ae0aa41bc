#pragma once

#include <QtGlobal>

#include <exception>

namespace vantro {

// The closed error set of the dictionary file codec. Compared by kind and payload.
class DictionaryMarkdownError : public std::exception {
public:
    enum class Kind {
        unsupportedSchema, // payload: the declared version
        invalidEntry, // payload: index of the entry being written
        duplicateWrong, // payload: index of the entry being written
        oversizedFile,
        invalidUTF8,
        missingSchema,
        invalidStructure,
        tooManyEntries,
        encodingFailed,
    };

    static DictionaryMarkdownError unsupportedSchema(qint64 version)
    {
        return { Kind::unsupportedSchema, version };
    }
    static DictionaryMarkdownError invalidEntry(qsizetype index) { return { Kind::invalidEntry, index }; }
    static DictionaryMarkdownError duplicateWrong(qsizetype index) { return { Kind::duplicateWrong, index }; }
    static DictionaryMarkdownError oversizedFile() { return { Kind::oversizedFile, 0 }; }
    static DictionaryMarkdownError invalidUTF8() { return { Kind::invalidUTF8, 0 }; }
    static DictionaryMarkdownError missingSchema() { return { Kind::missingSchema, 0 }; }
    static DictionaryMarkdownError invalidStructure() { return { Kind::invalidStructure, 0 }; }
    static DictionaryMarkdownError tooManyEntries() { return { Kind::tooManyEntries, 0 }; }
    static DictionaryMarkdownError encodingFailed() { return { Kind::encodingFailed, 0 }; }

    Kind kind() const noexcept { return m_kind; }
    // The declared version of unsupportedSchema; 0 for every other kind.
    qint64 schemaVersion() const noexcept { return m_kind == Kind::unsupportedSchema ? m_payload : 0; }
    // The entry index of invalidEntry and duplicateWrong; 0 for every other kind.
    qsizetype index() const noexcept
    {
        return m_kind == Kind::invalidEntry || m_kind == Kind::duplicateWrong
            ? static_cast<qsizetype>(m_payload)
            : 0;
    }

    const char* what() const noexcept override;

    friend bool operator==(const DictionaryMarkdownError& lhs, const DictionaryMarkdownError& rhs) noexcept
    {
        return lhs.m_kind == rhs.m_kind && lhs.m_payload == rhs.m_payload;
    }

private:
    DictionaryMarkdownError(Kind kind, qint64 payload) noexcept
        : m_kind(kind)
        , m_payload(payload)
    {
    }

    Kind m_kind;
    qint64 m_payload;
};

} // namespace vantro
