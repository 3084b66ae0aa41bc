#pragma once

#include <soxr.h>

namespace vantro {

// The libsoxr functions the resampler calls, from libsoxr loaded on first use (see
// LazyLibrary): a recording is the first thing that needs it, and libsoxr brings the OpenMP
// run-time with it, so neither is mapped before the first window.
struct LibsoxrFunctions {
    decltype(&::soxr_create) soxr_create = nullptr;
    decltype(&::soxr_delete) soxr_delete = nullptr;
    decltype(&::soxr_io_spec) soxr_io_spec = nullptr;
    decltype(&::soxr_process) soxr_process = nullptr;
    decltype(&::soxr_quality_spec) soxr_quality_spec = nullptr;
    decltype(&::soxr_runtime_spec) soxr_runtime_spec = nullptr;

    // The bound functions, or nullptr when libsoxr or one of them is missing. Loads libsoxr the
    // first time; safe from any thread.
    static const LibsoxrFunctions* get();
};

} // namespace vantro
