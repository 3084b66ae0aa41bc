/*
 * Declares the receiver of the updater's callbacks, whose whole state is a shared coordinator and
 * two byte counters. The counters are written by the update and download callbacks and can be read
 * through the accessors at any time.
 */
#pragma once

#include "Updates/SoftwareUpdateUserDriving.h"

#include <cstdint>
#include <memory>

namespace vantro {

class SoftwareUpdateCoordinator;

// Turns every step the updater reports into an operation of the coordinator and hands it the
// updater's reply callables; the updater never shows a window of its own.
class SoftwareUpdateUserDriver final : public SoftwareUpdateUserDriving {
public:
    explicit SoftwareUpdateUserDriver(std::shared_ptr<SoftwareUpdateCoordinator> coordinator);

    void requestUpdatePermission(std::function<void(PermissionResponse)> reply) override;
    void userInitiatedCheckStarted(Action cancel) override;
    void updateFound(const SoftwareUpdateFeedItem& item, ChoiceReply reply) override;
    void releaseNotesDownloaded(const QByteArray& data, const QString& mimeType) override;
    void releaseNotesFailed(int errorCode) override;
    void updateNotFound(Action acknowledgement) override;
    void updaterFailed(int errorCode, Action acknowledgement) override;
    void downloadStarted(Action cancel) override;
    void expectedContentLength(std::uint64_t length) override;
    void downloadReceived(std::uint64_t length) override;
    void extractionStarted() override;
    void extractionProgress(double progress) override;
    void readyToInstallAndRelaunch(ChoiceReply reply) override;
    void installing(bool applicationTerminated, Action retryTermination) override;
    void installedAndRelaunched(bool relaunched, Action acknowledgement) override;
    void dismissInstallation() override;
    void showUpdateInFocus() override;

    // Dismissing or installing clears neither counter, so both keep their last values after the
    // download ends.
    std::uint64_t expectedBytes() const { return m_expectedBytes; }
    std::uint64_t receivedBytes() const { return m_receivedBytes; }

private:
    // Used without a null check, so it must be set. Sharing it keeps the coordinator alive as long
    // as this driver.
    std::shared_ptr<SoftwareUpdateCoordinator> m_coordinator;
    // 0 until an update is presented, then the feed's length, then the length the updater reports.
    std::uint64_t m_expectedBytes = 0;
    // Sum of the lengths received, held at the largest value; back to 0 when an update is
    // presented or a download starts.
    std::uint64_t m_receivedBytes = 0;
};

} // namespace vantro
