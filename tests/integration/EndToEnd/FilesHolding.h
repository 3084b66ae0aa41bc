#pragma once

#include <QString>
#include <QStringList>

namespace vantro::test {

// Every file under `root` (hidden ones and all subdirectories included) that holds `needle`
// in any case of its ASCII letters, as UTF-8 or as UTF-16 (little or big endian): the forms in which text
// a program keeps ends up in a file.
QStringList filesHolding(const QString& root, const QString& needle);

} // namespace vantro::test
