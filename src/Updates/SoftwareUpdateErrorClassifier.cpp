/*
 * Sorts an updater error code into the kind of failure the window shows. The four refusals are
 * matched by value before the ranges, because their numbers lie inside them: 3001 would otherwise
 * count as a download failure and 4003 as an installation failure.
 */
#include "Updates/SoftwareUpdateErrorClassifier.h"

namespace vantro {

SoftwareUpdateFailure SoftwareUpdateErrorClassifier::classify(int code)
{
    // A release whose contents are refused could not be verified, whichever check refused it.
    if (code == static_cast<int>(SoftwareUpdateErrorCode::signatureInvalid)
        || code == static_cast<int>(SoftwareUpdateErrorCode::signatureMissing)
        || code == static_cast<int>(SoftwareUpdateErrorCode::unpackRefused)
        || code == static_cast<int>(SoftwareUpdateErrorCode::releaseBuildRefused))
        return SoftwareUpdateFailure::signatureVerification;
    if (code >= 1000 && code <= 1999)
        return SoftwareUpdateFailure::metadata;
    if (code >= 2000 && code <= 3999)
        return SoftwareUpdateFailure::download;
    if (code >= 4000 && code <= 4999)
        return SoftwareUpdateFailure::installation;
    return SoftwareUpdateFailure::unavailable;
}

} // namespace vantro
