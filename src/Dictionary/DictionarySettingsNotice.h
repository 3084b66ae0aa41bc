#pragma once

#include <QtGlobal>

namespace vantro {

// The message shown above the dictionary's entries: a load that skipped unreadable rows (with
// their number), or one of the four failed operations. Compared by kind and payload.
class DictionarySettingsNotice {
public:
    enum class Kind {
        partialReload,
        loadFailed,
        reloadFailed,
        saveFailed,
        openFileFailed,
    };

    static DictionarySettingsNotice partialReload(qsizetype skippedLineCount)
    {
        return { Kind::partialReload, skippedLineCount };
    }
    static DictionarySettingsNotice loadFailed() { return { Kind::loadFailed, 0 }; }
    static DictionarySettingsNotice reloadFailed() { return { Kind::reloadFailed, 0 }; }
    static DictionarySettingsNotice saveFailed() { return { Kind::saveFailed, 0 }; }
    static DictionarySettingsNotice openFileFailed() { return { Kind::openFileFailed, 0 }; }

    Kind kind() const { return m_kind; }
    // The number of skipped rows of partialReload; 0 for the failures.
    qsizetype skippedLineCount() const { return m_skippedLineCount; }
    bool isFailure() const { return m_kind != Kind::partialReload; }

    friend bool operator==(const DictionarySettingsNotice&, const DictionarySettingsNotice&) = default;

private:
    DictionarySettingsNotice(Kind kind, qsizetype skippedLineCount)
        : m_kind(kind)
        , m_skippedLineCount(skippedLineCount)
    {
    }

    Kind m_kind;
    qsizetype m_skippedLineCount;
};

} // namespace vantro
