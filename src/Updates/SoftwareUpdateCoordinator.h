#pragma once

#include "Domain/DictationState.h"
#include "Updates/SoftwareUpdatePhase.h"

#include <QObject>

#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace vantro {

// The state of the one update the application may be offering. It stands between the updater
// (which reports each step and hands over its reply callbacks) and the update window (which
// shows `phase` and calls the user's actions), and keeps three rules: a required update blocks
// new dictation while it is shown; installing, quitting and relaunching wait until dictation is
// idle; every reply callback is answered at most once, and those of a replaced or closed offer
// are dropped unanswered. Main thread only; it does no network work itself.
class SoftwareUpdateCoordinator : public QObject {
    Q_OBJECT

public:
    using ChoiceHandler = std::function<void(SoftwareUpdateChoice)>;
    using Action = std::function<void()>;
    using DictationStateProvider = std::function<DictationState()>;

    // `currentBuild` is the running application's build number: a required update that failed
    // and is being checked again keeps blocking until the running build reaches its minimum.
    SoftwareUpdateCoordinator(Action retryUpdateCheck, Action terminateApplication,
        DictationStateProvider dictationStateProvider = {}, std::int64_t currentBuild = 0,
        QObject* parent = nullptr);

    const std::optional<SoftwareUpdatePhase>& phase() const { return m_phase; }
    std::uint64_t downloadedBytes() const { return m_downloadedBytes; }
    // A required update is shown, in whatever case; or a required update was retried and no
    // offer has replaced it while the running build is still below its minimum.
    bool blocksNewDictation() const;

    // --- from the updater ---
    void present(SoftwareUpdateItem item, ChoiceHandler choiceHandler);
    void downloadDidStart(Action cancel);
    void downloadDidProgress(std::uint64_t received, std::uint64_t expected);
    void updateReleaseNotes(QStringList lines);
    void readyToInstall(ChoiceHandler reply);
    void markInstalling();
    void failed(SoftwareUpdateFailure failure, Action acknowledgement);
    void dismiss();
    // True when the relaunch must wait for idle dictation; the first continuation is kept.
    bool postponeRelaunchIfNeeded(Action continuation);

    // --- the user's actions ---
    void install();
    void skipVersion();
    void close();
    void installLater();
    void cancelDownload();
    void installAndRestart();
    void retry();
    void quitWhenIdle();

    // --- from the product runtime ---
    void updateDictationState(const DictationState& state);

    static bool isIdle(const DictationState& state);

Q_SIGNALS:
    // Emitted on every assignment, also of an equal value.
    void phaseChanged();
    void downloadedBytesChanged();

private:
    struct DeferredInstall {
        SoftwareUpdateItem item;
        ChoiceHandler handler;
    };
    struct DeferredTerminate { };
    using DeferredAction = std::variant<DeferredInstall, DeferredTerminate>;

    void setPhase(std::optional<SoftwareUpdatePhase> phase);
    void setDownloadedBytes(std::uint64_t bytes);
    void resetTransientHandlers();
    void clear();
    void acknowledgeAndDismiss();
    bool liveIsIdle() const;
    bool isRegular() const;
    bool phaseIs(SoftwareUpdatePhase::Kind kind) const;
    void runDeferred(DeferredAction action);

    Action m_retryUpdateCheck;
    Action m_terminateApplication;
    DictationStateProvider m_dictationStateProvider;
    std::int64_t m_currentBuild;
    // The minimum build of a required update the user retried: Retry clears the window while a
    // new check runs, and that must not let dictation start meanwhile.
    std::optional<std::int64_t> m_retriedMinimumBuild;

    std::optional<SoftwareUpdatePhase> m_phase;
    std::uint64_t m_downloadedBytes = 0;
    DictationState m_dictationState;
    ChoiceHandler m_choiceHandler;
    Action m_cancelDownloadHandler;
    ChoiceHandler m_installHandler;
    Action m_acknowledgementHandler;
    std::optional<DeferredAction> m_deferredAction;
    Action m_deferredRelaunchHandler;
};

} // namespace vantro
