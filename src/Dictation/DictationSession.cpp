#include "Dictation/DictationSession.h"

#include "Support/Spawn.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace vantro {

DictationSession::DictationSession(QUuid identifier, Destination destination)
    : m_identifier(identifier)
    , m_destination(destination)
{
}

DictationSession::~DictationSession()
{
    // The timers first, so none of them can still ask for a stop; then the pump.
    maximumDurationTask.cancel();
    serviceDeadlineTask.cancel();
    pumpTask.cancel();
    if (audioPump)
        audioPump->cancel();
    if (serviceWait)
        serviceWait->request_stop();

    if (!capture && !client)
        return;
    auto* application = QCoreApplication::instance();
    if (!application)
        return;
    QMetaObject::invokeMethod(
        application,
        [capture = std::move(capture), client = std::move(client)] {
            // Detached on purpose: it holds what it calls and nothing else.
            spawn([capture, client](std::stop_token) { return abandon(capture, client); });
        },
        Qt::QueuedConnection);
}

QCoro::Task<> DictationSession::abandon(
    std::shared_ptr<DictationAudioCapturing> capture, std::shared_ptr<DictationStreamingServing> client)
{
    // Both never throw; the order is the cancel path's.
    if (capture)
        co_await capture->cancel();
    if (client)
        co_await client->cancel();
}

void DictationSession::replaceMaximumDurationTask(Task<> task)
{
    maximumDurationTask.cancel();
    maximumDurationTask = std::move(task);
}

void DictationSession::stopMaximumDuration()
{
    maximumDurationTask.cancel();
    maximumDurationTask = {};
}

} // namespace vantro
