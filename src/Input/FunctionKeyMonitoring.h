#pragma once

#include "Input/ProductShortcutMonitoring.h"

namespace vantro {

// The monitor the dictation runtime holds; adds nothing to ProductShortcutMonitoring.
class FunctionKeyMonitoring : public ProductShortcutMonitoring { };

} // namespace vantro
