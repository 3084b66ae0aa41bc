#pragma once

#include "Platform/Defaults/UserDefaultsStoring.h"

#include <QSettings>
#include <QString>

#include <functional>
#include <optional>

namespace vantro {

// The application's user-defaults domain "com.halvorane.macos", kept in one file (by default
// $XDG_CONFIG_HOME/Vantro/com.halvorane.macos.json) in a format that keeps each value's type
// (UserDefaultsFileFormat; QSettings kept this file before, and files it wrote read as they
// are). Every change is written through at once; a change the file cannot take is taken
// back, so the key reads as before.
//
// The file is private: it is written 0600 in folders created 0700 (the file's own folder is
// narrowed to 0700), whatever the umask, and replaced atomically (SecureFile). A symbolic
// link at the file or on the way below the configuration folder is refused, never followed.
// A file that cannot be read (a link, not a regular file, unreadable, too large) reads as
// empty and refuses every change, and stays as it is. A file that reads but is not in the
// format reads as empty; the first change keeps a copy of its bytes aside (a sibling named
// "<file>.unreadable-<UTC time>") before the file is rewritten.
class QSettingsUserDefaults : public UserDefaultsStoring {
public:
    static constexpr const char* domain = "com.halvorane.macos";
    static constexpr qint64 maximumFileBytes = 16 * 1024 * 1024;

    explicit QSettingsUserDefaults(const QString& filePath = standardFilePath());
    ~QSettingsUserDefaults() override;

    // $XDG_CONFIG_HOME (else ~/.config, with links resolved) + "/Vantro/com.halvorane.macos.json".
    static QString standardFilePath();
    QString filePath() const;

    std::optional<UserDefaultsValue> object(const QString& key) const override;
    void setObject(const QString& key, const UserDefaultsValue& value) override;
    void removeObject(const QString& key) override;
    void removeAll() override;
    bool isEmpty() const override;

private:
    struct Contents {
        QSettings::SettingsMap values;
        // The bytes of a file that read but is not in the format, to keep before a rewrite.
        std::optional<QByteArray> unrecognisedBytes;
    };

    // Nothing when the file cannot be read.
    std::optional<Contents> load() const;
    // Applies the edit to the file's values and writes them; false (and the file as it was)
    // when the file cannot be read or written.
    bool change(const std::function<void(QSettings::SettingsMap&)>& edit);

    QString m_filePath;
};

} // namespace vantro
