#pragma once

namespace vantro::test {

// Whether the library of this run-time name (a soname such as "libsoxr.so.0") is mapped into
// this process, without loading it when it is not.
bool isMapped(const char* fileName);

} // namespace vantro::test
