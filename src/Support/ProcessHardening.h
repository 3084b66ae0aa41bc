#pragma once

namespace vantro {

// Marks the process as not dumpable: a crash writes no core file (which would hold audio,
// transcripts and tokens) and other processes of the same user cannot attach a debugger or
// read its memory. Answers whether the kernel accepted it.
bool disableCoreDumps();

} // namespace vantro
