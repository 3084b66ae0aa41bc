#pragma once

#include <qrencode.h>

namespace vantro {

// The libqrencode functions that draw a payment code, from libqrencode loaded on first use
// (see LazyLibrary): only a payment needs them.
struct LibqrencodeFunctions {
    decltype(&::QRcode_encodeData) QRcode_encodeData = nullptr;
    decltype(&::QRcode_free) QRcode_free = nullptr;

    // The bound functions, or nullptr when libqrencode or one of them is missing.
    static const LibqrencodeFunctions* get();
};

} // namespace vantro
