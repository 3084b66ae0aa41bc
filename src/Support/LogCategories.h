#pragma once

#include "Support/LogCategory.h"

namespace vantro {

// The product's log channels. Each is created on first use and kept for the run.

// Content-free events of text-target capture and insertion.
const LogCategory& textInsertionLog();

// Content-free events of the correction dictionary.
const LogCategory& dictionaryLog();

} // namespace vantro
