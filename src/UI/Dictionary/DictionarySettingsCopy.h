#pragma once

#include "Dictionary/DictionaryEditorValidationError.h"
#include "Dictionary/DictionarySettingsNotice.h"
#include "Support/VantroLanguage.h"

#include <QString>

namespace vantro {

// The dictionary surface's messages in one language: the editor's inline validation
// messages and the notice bar's texts.
struct DictionarySettingsCopy {
    VantroLanguage language = VantroLanguage::simplifiedChinese;

    QString validation(DictionaryEditorValidationError error) const;
    // loadedEntryCount is the number of entries the surface shows now.
    QString notice(const DictionarySettingsNotice& notice, qsizetype loadedEntryCount) const;
};

} // namespace vantro
