#pragma once

namespace vantro {

// What went wrong with an update, as the window distinguishes it.
enum class SoftwareUpdateFailure { metadata, signatureVerification, download, installation, unavailable };

// The answer to the two questions the updater asks: an update was found, an update is ready.
enum class SoftwareUpdateChoice { install, skip, dismiss };

} // namespace vantro
