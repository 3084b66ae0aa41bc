/*
 * Checks how the cloud session factory turns a provider's token into a streaming session. The
 * token is fetched, trimmed and checked before a client is built, so the count of built clients
 * shows how far a call came. A refused token or a provider error must leave that count at zero.
 */
#include "Dictation/AppDependencies.h"

#include "Authentication/AuthenticationServiceError.h"
#include "Domain/AppDependencyError.h"
#include "support/EventLoop.h"
#include "Support/FakeCallLog.h"
#include "Domain/FakeDictationAccessTokenProvider.h"
#include "Domain/FakeDictationStreamingClient.h"

#include <gtest/gtest.h>

namespace vantro::test {
namespace {

class CloudSessionFactoryTest : public ::testing::Test {
protected:
    // Builds the full dependencies but returns only the session factory, so the parts these tests
    // do not use are null. The client builder counts its calls in the fixture.
    AppDependencies::StreamingSessionFactory factory()
    {
        return AppDependencies::withAccessTokenProvider(
            provider, [] { return nullptr; },
            [this] {
                ++clientsBuilt;
                return std::make_shared<FakeDictationStreamingClient>(
                    std::make_shared<FakeCallLog>(), FakeDictationStreamingClient::Options {});
            },
            nullptr, nullptr, nullptr, std::chrono::seconds(300))
            .streamingSessionFactory;
    }

    std::shared_ptr<FakeDictationAccessTokenProvider> provider = std::make_shared<FakeDictationAccessTokenProvider>();
    int clientsBuilt = 0;
};

TEST_F(CloudSessionFactoryTest, TrimsTheTokenAndBuildsOneCloudSession)
{
    provider->token = QStringLiteral(" \t abc.DEF-123 \n");
    // The first call makes the factory, the second starts the session. Both stay in one
    // expression, so the temporary factory lives until the task has finished.
    const DictationStreamingSession session = runUntilFinished(factory()());
    EXPECT_EQ(session.accessToken, QStringLiteral("abc.DEF-123"));
    EXPECT_EQ(session.backend, DictationBackend::vantroCloud);
    EXPECT_NE(session.client, nullptr);
    EXPECT_EQ(clientsBuilt, 1);
    // One session asks for the token once and does not refresh it.
    EXPECT_EQ(provider->accessTokenCalls, 1);
    EXPECT_EQ(provider->refreshCalls, 0);
}

class RefusedTokenTest : public CloudSessionFactoryTest, public ::testing::WithParamInterface<const char16_t*> { };

TEST_P(RefusedTokenTest, TokenThatIsEmptyOrHoldsWhiteSpaceIsRefusedWithoutBuildingAClient)
{
    provider->token = QString::fromUtf16(GetParam());
    EXPECT_THROW(runUntilFinished(factory()()), AppDependencyError);
    EXPECT_EQ(clientsBuilt, 0);
}

// The values up to U+3000 have nothing left after trimming. The others keep white space inside,
// where trimming does not reach, including the no-break space and the line separator.
INSTANTIATE_TEST_SUITE_P(Tokens, RefusedTokenTest,
    ::testing::Values(u"", u"   ", u"\n\t", u"\u3000", u"abc def", u"abc\tdef", u"abc\ndef", u"abc\u00a0def",
        u"abc\u2028def"));

TEST_F(CloudSessionFactoryTest, ProviderErrorPassesThroughUnchanged)
{
    provider->error = std::make_exception_ptr(
        AuthenticationServiceError(AuthenticationServiceError::Code::serviceUnavailable, 30));
    // Caught by hand instead of with EXPECT_THROW, because the error's value has to match and not
    // only its type.
    try {
        runUntilFinished(factory()());
        FAIL() << "the provider's error must reach the caller";
    } catch (const AuthenticationServiceError& error) {
        EXPECT_EQ(error, AuthenticationServiceError(AuthenticationServiceError::Code::serviceUnavailable, 30));
    }
    EXPECT_EQ(clientsBuilt, 0);
}

} // namespace
} // namespace vantro::test
