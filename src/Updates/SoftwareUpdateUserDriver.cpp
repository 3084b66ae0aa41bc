/*
 * Forwards the updater's callbacks to the coordinator, keeping nothing of its own but two byte
 * counters. A found update sets the counters and is presented. The download callbacks then report
 * progress from them, and later steps mark the coordinator ready, installing or dismissed. Choice
 * replies are handed on, except where an update is turned down here.
 */
#include "Updates/SoftwareUpdateUserDriver.h"

#include "Updates/SoftwareUpdateCoordinator.h"
#include "Updates/SoftwareUpdateErrorClassifier.h"
#include "Updates/SoftwareUpdateItemFactory.h"
#include "Updates/SoftwareUpdateReleaseNotes.h"

#include <QStringDecoder>

#include <limits>

namespace vantro {

SoftwareUpdateUserDriver::SoftwareUpdateUserDriver(std::shared_ptr<SoftwareUpdateCoordinator> coordinator)
    : m_coordinator(std::move(coordinator))
{
}

void SoftwareUpdateUserDriver::requestUpdatePermission(std::function<void(PermissionResponse)> reply)
{
    // Answered at once, without the user: automatic checks on, system profile off.
    reply(PermissionResponse { .automaticallyCheckForUpdates = true, .sendSystemProfile = false });
}

void SoftwareUpdateUserDriver::userInitiatedCheckStarted(Action) { }

void SoftwareUpdateUserDriver::updateFound(const SoftwareUpdateFeedItem& item, ChoiceReply reply)
{
    // Turned down before the counters or the coordinator are touched, so such an item is not
    // presented.
    if (item.isInformationOnly) {
        reply(SoftwareUpdateChoice::dismiss);
        return;
    }
    // The feed's length serves as the total until expectedContentLength() replaces it.
    m_expectedBytes = item.contentLength;
    m_receivedBytes = 0;
    m_coordinator->present(SoftwareUpdateItemFactory::make(item), std::move(reply));
}

void SoftwareUpdateUserDriver::releaseNotesDownloaded(const QByteArray& data, const QString& mimeType)
{
    // Stateless makes a sequence cut off at the end of the data an error instead of being kept for
    // a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode() is lazy: the conversion runs as the QString is built, so hasError() has to be asked
    // after this line.
    const QString text = decoder.decode(data);
    if (decoder.hasError())
        return;
    m_coordinator->updateReleaseNotes(SoftwareUpdateReleaseNotes::sanitize(text, mimeType));
}

void SoftwareUpdateUserDriver::releaseNotesFailed(int) { }

void SoftwareUpdateUserDriver::updateNotFound(Action acknowledgement)
{
    m_coordinator->updateNotFound();
    acknowledgement();
}

void SoftwareUpdateUserDriver::updaterFailed(int errorCode, Action acknowledgement)
{
    m_coordinator->failed(SoftwareUpdateErrorClassifier::classify(errorCode), std::move(acknowledgement));
}

void SoftwareUpdateUserDriver::downloadStarted(Action cancel)
{
    // The expected total stays, so a download started again counts from 0 against it.
    m_receivedBytes = 0;
    m_coordinator->downloadDidStart(std::move(cancel));
}

void SoftwareUpdateUserDriver::expectedContentLength(std::uint64_t length)
{
    m_expectedBytes = length;
    m_coordinator->downloadDidProgress(m_receivedBytes, length);
}

void SoftwareUpdateUserDriver::downloadReceived(std::uint64_t length)
{
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    // Adds without wrapping: at 10 below the maximum, a length of 20 gives the maximum, not 9.
    m_receivedBytes = length > largest - m_receivedBytes ? largest : m_receivedBytes + length;
    m_coordinator->downloadDidProgress(m_receivedBytes, m_expectedBytes);
}

void SoftwareUpdateUserDriver::extractionStarted() { }

void SoftwareUpdateUserDriver::extractionProgress(double) { }

void SoftwareUpdateUserDriver::readyToInstallAndRelaunch(ChoiceReply reply)
{
    m_coordinator->readyToInstall(std::move(reply));
}

void SoftwareUpdateUserDriver::installing(bool, Action)
{
    m_coordinator->markInstalling();
}

void SoftwareUpdateUserDriver::installedAndRelaunched(bool, Action acknowledgement)
{
    m_coordinator->dismiss();
    acknowledgement();
}

void SoftwareUpdateUserDriver::dismissInstallation()
{
    m_coordinator->dismiss();
}

void SoftwareUpdateUserDriver::showUpdateInFocus() { }

} // namespace vantro
