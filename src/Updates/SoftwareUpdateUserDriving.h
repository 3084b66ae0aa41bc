#pragma once

#include "Updates/SoftwareUpdateFailure.h"
#include "Updates/SoftwareUpdateFeedItem.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace vantro {

// How the updater tells the application what it is doing and asks for decisions: one call per
// step a user would see, each on the main thread. Reply callables may be called much later
// (an installation deferred until dictation is idle) and at most once.
class SoftwareUpdateUserDriving {
public:
    struct PermissionResponse {
        bool automaticallyCheckForUpdates = false;
        bool sendSystemProfile = false;
    };
    using Action = std::function<void()>;
    using ChoiceReply = std::function<void(SoftwareUpdateChoice)>;

    virtual ~SoftwareUpdateUserDriving() = default;

    virtual void requestUpdatePermission(std::function<void(PermissionResponse)> reply) = 0;
    virtual void userInitiatedCheckStarted(Action cancel) = 0;
    virtual void updateFound(const SoftwareUpdateFeedItem& item, ChoiceReply reply) = 0;
    virtual void releaseNotesDownloaded(const QByteArray& data, const QString& mimeType) = 0;
    virtual void releaseNotesFailed(int errorCode) = 0;
    virtual void updateNotFound(Action acknowledgement) = 0;
    virtual void updaterFailed(int errorCode, Action acknowledgement) = 0;
    virtual void downloadStarted(Action cancel) = 0;
    virtual void expectedContentLength(std::uint64_t length) = 0;
    virtual void downloadReceived(std::uint64_t length) = 0;
    virtual void extractionStarted() = 0;
    virtual void extractionProgress(double progress) = 0;
    virtual void readyToInstallAndRelaunch(ChoiceReply reply) = 0;
    virtual void installing(bool applicationTerminated, Action retryTermination) = 0;
    virtual void installedAndRelaunched(bool relaunched, Action acknowledgement) = 0;
    virtual void dismissInstallation() = 0;
    virtual void showUpdateInFocus() = 0;
};

} // namespace vantro
