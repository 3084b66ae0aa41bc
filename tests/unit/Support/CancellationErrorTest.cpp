/*
 * Checks that a CancellationError passes by a handler for std::runtime_error, tried first, and
 * reaches its own handler with the fixed text.
 */
#include "Support/CancellationError.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

TEST(CancellationErrorTest, IsDistinctFromOtherFailures)
{
    try {
        throw CancellationError();
    } catch (const std::runtime_error&) {
        FAIL() << "a cancellation must not look like a runtime failure";
    } catch (const CancellationError& error) {
        EXPECT_STREQ(error.what(), "operation cancelled");
    }
}

} // namespace
} // namespace vantro
