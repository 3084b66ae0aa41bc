// A process whose libsecret cannot be loaded (the suite builds the store's function table for
// a library that does not exist) while the session's keyring runs: every operation of the
// store fails as when no store can be reached, and the process goes on.
#include "Platform/Secrets/LibsecretSecretItemStore.h"
#include "Platform/Secrets/SecretStoreError.h"

#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantro {
namespace {

using test::runUntilFinished;

TEST(MissingLibsecretIntegrationTest, EveryOperationFailsAsUnavailable)
{
    LibsecretSecretItemStore store("org.vantro.test.MissingLibrary");
    const SecretItemKey key { "org.vantro.test.missing", "account" };
    const struct {
        const char* name;
        std::function<void()> operation;
    } cases[] = {
        { "load", [&] { runUntilFinished(store.load(key, {})); } },
        { "replace",
            [&] {
                runUntilFinished(store.replace(key, { "Label", "text/plain", "secret" }, {}));
            } },
        { "remove", [&] { runUntilFinished(store.remove(key, {})); } },
    };
    // Twice: a table that could not be bound stays unusable, and says so again.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            try {
                c.operation();
                ADD_FAILURE() << "succeeded without libsecret";
            } catch (const SecretStoreError& error) {
                EXPECT_EQ(error.code(), SecretStoreError::Code::unavailable);
            }
        }
    }
}

} // namespace
} // namespace vantro
