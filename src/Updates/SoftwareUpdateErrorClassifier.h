#pragma once

#include "Updates/SoftwareUpdateErrorCode.h"
#include "Updates/SoftwareUpdateFailure.h"

namespace vantro {

// How the window tells the updater's error codes apart. Any signed code is accepted: one
// outside the updater's ranges is `unavailable`.
struct SoftwareUpdateErrorClassifier {
    static SoftwareUpdateFailure classify(int code);
};

} // namespace vantro
