#pragma once

#include <QStringView>
#include <QUuid>

#include <optional>

namespace vantro {

// The identifier written out in its canonical form: 32 hexadecimal digits of either case in
// groups of 8-4-4-4-12 joined by hyphens, nothing before or after (no braces, no spaces). Any
// other text, including the forms QUuid::fromString also accepts, is none.
std::optional<QUuid> parseCanonicalUUID(QStringView text);

} // namespace vantro
