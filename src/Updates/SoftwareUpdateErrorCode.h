#pragma once

namespace vantro {

// The updater's error codes, in ranges by what failed; SoftwareUpdateErrorClassifier tells
// the ranges apart. The numbers are what the user driver receives, so they never change.
enum class SoftwareUpdateErrorCode : int {
    // 1000–1999: the feed (unreachable, malformed, an unsafe address).
    feedUnavailable = 1000,
    feedMalformed = 1001,
    feedInsecureAddress = 1002,
    // 2000–3999: the download and its verification.
    downloadFailed = 2000,
    downloadTooLarge = 2001,
    downloadInsecureRedirect = 2002,
    signatureInvalid = 3001,
    signatureMissing = 3002,
    // 4000–4999: unpacking and installing.
    unpackRefused = 4000,
    installationFailed = 4001,
    installLocationNotWritable = 4002,
    // The archive's own build number is not the offered one, or not newer than this build.
    releaseBuildRefused = 4003,
};

} // namespace vantro
