#pragma once

#include "Dictionary/DictionaryEditorValidationError.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace vantro {

// The open add/edit dialog of the dictionary surface: what confirming does, the terms being
// typed, the enabled switch, the last validation failure and whether the dialog asks to
// confirm deleting the entry.
struct DictionaryEditorState {
    // Adding a new entry, or editing the entry at an index of the working copy.
    class Mode {
    public:
        static Mode add() { return Mode(std::nullopt); }
        static Mode edit(qsizetype index) { return Mode(index); }

        bool isAdd() const { return !m_index.has_value(); }
        bool isEdit() const { return m_index.has_value(); }
        // The edited entry's index; nothing in add mode.
        std::optional<qsizetype> index() const { return m_index; }

        friend bool operator==(const Mode&, const Mode&) = default;

    private:
        explicit Mode(std::optional<qsizetype> index)
            : m_index(index)
        {
        }

        std::optional<qsizetype> m_index;
    };

    Mode mode = Mode::add();
    QString wrong;
    QString correct;
    bool isEnabled = true;
    std::optional<DictionaryEditorValidationError> validationError;
    bool isDeleteConfirmationPresented = false;

    friend bool operator==(const DictionaryEditorState&, const DictionaryEditorState&) = default;
};

} // namespace vantro
