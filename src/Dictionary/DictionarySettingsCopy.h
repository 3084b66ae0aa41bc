#pragma once

#include "Dictionary/DictionaryEditorValidationError.h"
#include "Dictionary/DictionarySettingsNotice.h"
#include "Support/VantroLanguage.h"

#include <QString>

namespace vantro {

// The dictionary surface's texts in one language: its fixed texts, the editor's inline
// validation messages and the notice bar's texts.
struct DictionarySettingsCopy {
    VantroLanguage language = VantroLanguage::simplifiedChinese;

    struct Surface {
        QString title;
        QString subtitle;
        QString reload;
        QString openFile;
        QString add;
        QString cancel;
        QString save;
        // The busy indicator's accessible name.
        QString working;
    };
    struct Editor {
        QString addTitle;
        QString editTitle;
        QString enable;
        QString wrongLabel;
        QString correctLabel;
        QString wrongPrompt;
        QString correctPrompt;
        QString remove;
        // The delete button once it asks to be pressed again.
        QString confirmRemove;
        QString cancel;
        QString save;
    };
    struct Deletion {
        QString title;
        QString explanation;
        QString cancel;
        QString remove;
    };
    // An entry card's buttons and the surface without entries.
    struct Entries {
        QString edit;
        QString remove;
        QString emptyTitle;
        QString emptyHint;
    };

    Surface surface() const;
    Editor editor() const;
    Deletion deletion() const;
    Entries entries() const;

    QString validation(DictionaryEditorValidationError error) const;
    // loadedEntryCount is the number of entries the surface shows now.
    QString notice(const DictionarySettingsNotice& notice, qsizetype loadedEntryCount) const;
};

} // namespace vantro
