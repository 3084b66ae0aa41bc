/*
 * Empties a session before its destruction, so that its destructor finds neither capture nor
 * client and queues no abandon of its own.
 */
#include "Dictation/DictationSessionEnding.h"

#include <utility>

namespace vantro::DictationSessionEnding {

Leftovers takeForCancel(DictationSession* session)
{
    if (!session)
        return {};
    // Exchanging with nullopt empties the session's target; a plain move would leave the optional
    // engaged with a moved-from value.
    return { std::exchange(session->capture, nullptr), std::exchange(session->client, nullptr),
        std::exchange(session->target, std::nullopt) };
}

QCoro::Task<> cancel(Leftovers leftovers, std::shared_ptr<DictationTargetHandling> targetHandler)
{
    if (leftovers.capture)
        co_await leftovers.capture->cancel();
    if (leftovers.client)
        co_await leftovers.client->cancel();
    // Without a target, as in a voice test, the handler is not touched.
    if (leftovers.target)
        targetHandler->discard(*leftovers.target);
}

std::optional<DictationTarget> releaseCompleted(DictationSession* session)
{
    if (!session)
        return std::nullopt;
    std::optional<DictationTarget> target = std::exchange(session->target, std::nullopt);
    session->stopMaximumDuration();
    session->pumpTask = {};
    session->capture.reset();
    session->client.reset();
    return target;
}

} // namespace vantro::DictationSessionEnding
