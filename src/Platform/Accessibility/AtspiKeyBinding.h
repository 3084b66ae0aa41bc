#pragma once

#include <QString>

#include <optional>
#include <utility>

namespace vantro {

// The key and the modifiers of an accelerator as toolkits write them ("<Control>v",
// "<Primary>v", GTK's "mnemonic;path;<Control>v", Qt's "Ctrl+V"): the character and 0 when
// Control alone; with further modifiers the character and their sum (Shift 1, Alt 2, any other
// 4); nothing without Control.
std::pair<std::optional<QString>, std::optional<int>> parseAtspiKeyBinding(const QString& binding);

} // namespace vantro
