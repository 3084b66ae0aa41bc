#pragma once

#include "Dictation/DictationModePreferenceStoring.h"
#include "Platform/Defaults/UserDefaultsStoring.h"

namespace vantro {

// The mode as a string: "smart" or "verbatim".
class UserDefaultsDictationModeStore final : public DictationModePreferenceStoring {
public:
    static inline const QString defaultKey = QStringLiteral("com.vantro.product.dictation-mode");

    explicit UserDefaultsDictationModeStore(UserDefaultsStoring& userDefaults, QString key = defaultKey);

    // Exactly "verbatim" loads as verbatim; anything else, or nothing, as smart.
    DictationMode loadMode() const override;
    bool saveMode(DictationMode mode) override;

private:
    UserDefaultsStoring& m_userDefaults;
    const QString m_key;
};

} // namespace vantro
