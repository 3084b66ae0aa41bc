#pragma once

#include <QLoggingCategory>

namespace vantro {

// What the Secret Service was asked and how each of its prompts ended: content-free lines,
// never a secret, a label or what the user typed.
Q_DECLARE_LOGGING_CATEGORY(secretServiceLog)

} // namespace vantro
