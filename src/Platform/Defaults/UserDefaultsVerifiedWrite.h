#pragma once

#include "Platform/Defaults/UserDefaultsStoring.h"

#include <functional>

namespace vantro {

// Writes a value and checks it by reading it back. When the read-back test fails, the
// object stored before (of whatever type), or its absence, is put back and the write
// reports false.
bool writeVerified(UserDefaultsStoring& userDefaults, const QString& key, const UserDefaultsValue& value,
    const std::function<bool(const UserDefaultsStoring&)>& readBackMatches);

} // namespace vantro
