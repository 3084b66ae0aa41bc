#pragma once

#include <QSettings>

class QIODevice;

namespace vantro::UserDefaultsFileFormat {

// The format of the user-defaults file: a JSON object whose members each hold one value
// tagged with its type, so every value reads back as the type it was written as
// (the INI format turns a one-element list into a string and numbers into text):
//   {"com.vantro.product.dictation-mode": {"string": "smart"},
//    "com.halvorane.product.shortcut": {"data": "eyJrZXki..."},
//    "com.vantro.product.completed-onboarding-identities-v2": {"array": ["3f…"]},
//    "flag": {"bool": true}, "count": {"integer": "42"}}
// Integers are decimal text, so all 64 bits survive. (The functions have the shape of a
// QSettings format, which first kept the file.)

// Reads the file into the map; a member that is not one well-formed tagged value is left
// out. False when the file is not a JSON object at all.
bool read(QIODevice& device, QSettings::SettingsMap& map);

// Writes the map; values of types other than the five are left out.
bool write(QIODevice& device, const QSettings::SettingsMap& map);

} // namespace vantro::UserDefaultsFileFormat
