#pragma once

#include <exception>

namespace vantro {

// Failures of the dictionary store's file access. The underlying system error is not kept.
class DictionaryStoreError : public std::exception {
public:
    enum class Kind {
        readFailed,
        directoryCreationFailed,
        writeFailed,
    };

    explicit DictionaryStoreError(Kind kind) noexcept
        : m_kind(kind)
    {
    }

    Kind kind() const noexcept { return m_kind; }
    const char* what() const noexcept override;

    friend bool operator==(const DictionaryStoreError& lhs, const DictionaryStoreError& rhs) noexcept
    {
        return lhs.m_kind == rhs.m_kind;
    }

private:
    Kind m_kind;
};

} // namespace vantro
