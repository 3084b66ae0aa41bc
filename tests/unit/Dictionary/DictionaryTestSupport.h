/*
 * Builds dictionary entries for the tests in one short call, enabled unless told otherwise.
 */
#pragma once

#include "Dictionary/VantroDictionaryEntry.h"

namespace vantro::testing_support {

inline VantroDictionaryEntry entry(const QString& wrong, const QString& correct, bool enabled = true)
{
    return VantroDictionaryEntry { wrong, correct, enabled };
}

} // namespace vantro::testing_support
