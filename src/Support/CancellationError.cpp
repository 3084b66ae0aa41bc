/*
 * Supplies the fixed text of a cancellation, a literal that outlives the exception.
 */
#include "Support/CancellationError.h"

namespace vantro {

const char* CancellationError::what() const noexcept
{
    return "operation cancelled";
}

} // namespace vantro
