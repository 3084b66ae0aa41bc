#include "Dictation/AppDependencies.h"

#include "Domain/AppDependencyError.h"

namespace vantro {

namespace {

bool containsWhiteSpace(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(), [](QChar ch) { return ch.isSpace(); });
}

} // namespace

AppDependencies AppDependencies::withAccessTokenProvider(
    std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider, CaptureFactory captureFactory,
    StreamingFactory streamingFactory, std::shared_ptr<DictationTargetHandling> targetHandler,
    std::shared_ptr<FinalTextPreparing> finalPreparer, std::shared_ptr<DictationClock> clock,
    std::chrono::nanoseconds maximumDuration)
{
    // A plain lambda that hands its captures to the coroutine by value: the coroutine must
    // not refer to the lambda object, which the caller may drop while it runs.
    StreamingSessionFactory sessionFactory = [provider = std::move(accessTokenProvider),
                                                 factory = std::move(streamingFactory)]() {
        return makeCloudSession(provider, factory);
    };
    return AppDependencies { std::move(captureFactory), std::move(sessionFactory), std::move(targetHandler),
        std::move(finalPreparer), std::move(clock), maximumDuration };
}

QCoro::Task<DictationStreamingSession> AppDependencies::makeCloudSession(
    std::shared_ptr<DictationAccessTokenProviding> accessTokenProvider, StreamingFactory streamingFactory)
{
    // Provider errors pass through unchanged.
    QString token = co_await accessTokenProvider->accessToken();
    // QString::trimmed removes exactly the white-space-and-newline set (category Z,
    // U+0009..U+000D, U+0085) from both ends.
    token = token.trimmed();
    if (token.isEmpty() || containsWhiteSpace(token))
        throw AppDependencyError(AppDependencyError::Code::invalidAccessToken);
    co_return DictationStreamingSession { streamingFactory(), token, DictationBackend::vantroCloud };
}

} // namespace vantro
