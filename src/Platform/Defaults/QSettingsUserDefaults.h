#pragma once

#include "Platform/Defaults/UserDefaultsStoring.h"

#include <QString>
#include <memory>

class QSettings;

namespace vantro {

// The application's user-defaults domain "com.halvorane.macos", kept by QSettings in one
// file (by default $XDG_CONFIG_HOME/Vantro/com.halvorane.macos.json) in a format that
// keeps each value's type (UserDefaultsFileFormat). Every change is written through at
// once; a change the file cannot take is taken back, so the key reads as before.
class QSettingsUserDefaults : public UserDefaultsStoring {
public:
    static constexpr const char* domain = "com.halvorane.macos";

    explicit QSettingsUserDefaults(const QString& filePath = standardFilePath());
    ~QSettingsUserDefaults() override;

    // $XDG_CONFIG_HOME (else ~/.config) + "/Vantro/com.halvorane.macos.json".
    static QString standardFilePath();
    QString filePath() const;

    std::optional<UserDefaultsValue> object(const QString& key) const override;
    void setObject(const QString& key, const UserDefaultsValue& value) override;
    void removeObject(const QString& key) override;
    void removeAll() override;

private:
    std::unique_ptr<QSettings> open() const;
    static bool commit(QSettings& settings);

    QString m_filePath;
};

} // namespace vantro
