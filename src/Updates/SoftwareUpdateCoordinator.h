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
//
// A required update never blocks dictation out of sight: Retry on its failure shows the
// `checking` case while the updater reads the feed again, and what the check finds ends it
// on screen: a failure shows the failure again (with Retry), an offer replaces it, and a
// check that finds nothing newer clears it and lifts the block.
class SoftwareUpdateCoordinator : public QObject {
    Q_OBJECT

public:
    using ChoiceHandler = std::function<void(SoftwareUpdateChoice)>;
    using Action = std::function<void()>;
    using DictationStateProvider = std::function<DictationState()>;

    SoftwareUpdateCoordinator(Action retryUpdateCheck, Action terminateApplication,
        DictationStateProvider dictationStateProvider = {}, QObject* parent = nullptr);

    const std::optional<SoftwareUpdatePhase>& phase() const { return m_phase; }
    std::uint64_t downloadedBytes() const { return m_downloadedBytes; }
    // A required update is shown, in whatever case (checking again included).
    bool blocksNewDictation() const;

    // --- from the updater ---
    void present(SoftwareUpdateItem item, ChoiceHandler choiceHandler);
    void downloadDidStart(Action cancel);
    void downloadDidProgress(std::uint64_t received, std::uint64_t expected);
    void updateReleaseNotes(QStringList lines);
    void readyToInstall(ChoiceHandler reply);
    void markInstalling();
    void failed(SoftwareUpdateFailure failure, Action acknowledgement);
    // The check found nothing newer than the running build: a required update being checked
    // again no longer blocks.
    void updateNotFound();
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
    // A press of the shortcut was refused because of the update shown: the window is asked to
    // come forward (attentionRequested), since it says why dictation waits.
    void newDictationRefused();

    static bool isIdle(const DictationState& state);

Q_SIGNALS:
    // Emitted on every assignment, also of an equal value.
    void phaseChanged();
    void downloadedBytesChanged();
    void attentionRequested();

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
