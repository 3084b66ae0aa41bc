#pragma once

#include "Updates/SoftwareUpdateFailure.h"

namespace vantro {

// The updater's error codes, in ranges by what failed, and how the window tells them apart.
namespace SoftwareUpdateErrorCode {
// 1000–1999: the feed (unreachable, malformed, an unsafe address).
inline constexpr int feedUnavailable = 1000;
inline constexpr int feedMalformed = 1001;
inline constexpr int feedInsecureAddress = 1002;
// 2000–3999: the download and its verification.
inline constexpr int downloadFailed = 2000;
inline constexpr int downloadTooLarge = 2001;
inline constexpr int downloadInsecureRedirect = 2002;
inline constexpr int signatureInvalid = 3001;
inline constexpr int signatureMissing = 3002;
// 4000–4999: unpacking and installing.
inline constexpr int unpackRefused = 4000;
inline constexpr int installationFailed = 4001;
inline constexpr int installLocationNotWritable = 4002;
} // namespace SoftwareUpdateErrorCode

struct SoftwareUpdateErrorClassifier {
    static SoftwareUpdateFailure classify(int code);
};

} // namespace vantro
