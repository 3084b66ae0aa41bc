#pragma once

#include <QString>

namespace vantro {

// The Secret Service's well-known bus name, and the interface its prompts answer on.
inline const QString secretServiceName = QStringLiteral("org.freedesktop.secrets");
inline const QString secretPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");

} // namespace vantro
