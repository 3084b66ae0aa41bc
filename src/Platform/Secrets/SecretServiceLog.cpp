/*
 * Defines the logging category once, so all users of its header share it.
 */
#include "Platform/Secrets/SecretServiceLog.h"

namespace vantro {

Q_LOGGING_CATEGORY(secretServiceLog, "com.halvorane.macos.secret-service")

} // namespace vantro
