#pragma once

#include "Input/ShortcutPreferenceStoring.h"
#include "Platform/Defaults/UserDefaultsStoring.h"

namespace vantro {

// The shortcut as a data value: the UTF-8 bytes of its JSON form.
class UserDefaultsShortcutStore final : public ShortcutPreferenceStoring {
public:
    static inline const QString defaultKey = QStringLiteral("com.halvorane.product.shortcut");

    explicit UserDefaultsShortcutStore(UserDefaultsStoring& userDefaults, QString key = defaultKey);

    // An undecodable stored value loads as the Fn shortcut and stays stored until the next
    // successful save.
    ProductShortcut loadShortcut() const override;
    bool saveShortcut(const ProductShortcut& shortcut) override;

private:
    UserDefaultsStoring& m_userDefaults;
    const QString m_key;
};

} // namespace vantro
