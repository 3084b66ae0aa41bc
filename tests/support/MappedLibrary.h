#pragma once

#include <QStringList>

namespace vantro::test {

// Whether the library of this run-time name (a soname such as "libsoxr.so.0") is mapped into
// this process, without loading it when it is not.
bool isMapped(const char* fileName);

// The paths of the files mapped into this process (/proc/self/maps), each once, in the order
// of their first mapping. Unlike isMapped it sees any file, not only shared libraries: a font
// FreeType reads through mmap, a resource file.
QStringList mappedFiles();

} // namespace vantro::test
