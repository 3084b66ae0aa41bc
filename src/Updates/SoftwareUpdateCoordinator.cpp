/*
 * Holds one update phase and the callbacks that may still be answered for it. Updater calls store
 * a callback and change the phase; user actions check phase and callback, take the callback out of
 * its slot and call it. An install or quit asked for during dictation is parked in
 * m_deferredAction, a relaunch in m_deferredRelaunchHandler, and updateDictationState() runs them
 * when an idle state arrives.
 */
#include "Updates/SoftwareUpdateCoordinator.h"

#include <algorithm>
#include <utility>

namespace vantro {
namespace {

// Empties the slot before the caller calls what it held, so a handler that re-enters the
// coordinator finds the slot empty and can never be called twice.
template <typename Handler> Handler take(Handler& slot)
{
    Handler taken = std::move(slot);
    slot = nullptr;
    return taken;
}

} // namespace

SoftwareUpdateCoordinator::SoftwareUpdateCoordinator(Action retryUpdateCheck, Action terminateApplication,
    DictationStateProvider dictationStateProvider, QObject* parent)
    : QObject(parent)
    , m_retryUpdateCheck(std::move(retryUpdateCheck))
    , m_terminateApplication(std::move(terminateApplication))
    , m_dictationStateProvider(std::move(dictationStateProvider))
{
}

bool SoftwareUpdateCoordinator::isIdle(const DictationState& state)
{
    // A failed or unavailable dictation counts as idle because nothing is in progress, while a
    // fallback result still holds updates back. There is no default case, so compilers that check
    // switches can point out a kind added later.
    switch (state.kind()) {
    case DictationState::Kind::idle:
    case DictationState::Kind::completed:
    case DictationState::Kind::failed:
    case DictationState::Kind::unavailable:
        return true;
    case DictationState::Kind::starting:
    case DictationState::Kind::listening:
    case DictationState::Kind::finalizing:
    case DictationState::Kind::organizing:
    case DictationState::Kind::inserting:
    case DictationState::Kind::resultFallback:
        return false;
    }
    return false;
}

bool SoftwareUpdateCoordinator::blocksNewDictation() const
{
    return m_phase && m_phase->item.requirement.isRequired();
}

bool SoftwareUpdateCoordinator::liveIsIdle() const
{
    // The provider, when there is one, is preferred to the last reported state, which may lag
    // behind.
    return isIdle(m_dictationStateProvider ? m_dictationStateProvider() : m_dictationState);
}

bool SoftwareUpdateCoordinator::isRegular() const
{
    return m_phase && !m_phase->item.requirement.isRequired();
}

bool SoftwareUpdateCoordinator::phaseIs(SoftwareUpdatePhase::Kind kind) const
{
    return m_phase && m_phase->kind == kind;
}

void SoftwareUpdateCoordinator::setPhase(std::optional<SoftwareUpdatePhase> phase)
{
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void SoftwareUpdateCoordinator::setDownloadedBytes(std::uint64_t bytes)
{
    m_downloadedBytes = bytes;
    Q_EMIT downloadedBytesChanged();
}

// Drops the callbacks without calling them; whoever must answer one takes it out of its slot
// first.
void SoftwareUpdateCoordinator::resetTransientHandlers()
{
    m_choiceHandler = nullptr;
    m_cancelDownloadHandler = nullptr;
    m_installHandler = nullptr;
    m_acknowledgementHandler = nullptr;
    m_deferredAction.reset();
    m_deferredRelaunchHandler = nullptr;
}

void SoftwareUpdateCoordinator::clear()
{
    setPhase(std::nullopt);
    setDownloadedBytes(0);
    resetTransientHandlers();
}

void SoftwareUpdateCoordinator::present(SoftwareUpdateItem item, ChoiceHandler choiceHandler)
{
    resetTransientHandlers();
    setDownloadedBytes(0);
    // Stored before the phase changes, so a listener that answers during phaseChanged already
    // finds the handler.
    m_choiceHandler = std::move(choiceHandler);
    setPhase(SoftwareUpdatePhase::available(std::move(item)));
}

void SoftwareUpdateCoordinator::downloadDidStart(Action cancel)
{
    // Without a phase there is no item to show, so a step reported after the offer was closed is
    // ignored.
    if (!m_phase)
        return;
    setDownloadedBytes(0);
    m_cancelDownloadHandler = std::move(cancel);
    setPhase(SoftwareUpdatePhase::downloading(m_phase->item, 0.0));
}

void SoftwareUpdateCoordinator::downloadDidProgress(std::uint64_t received, std::uint64_t expected)
{
    if (!phaseIs(SoftwareUpdatePhase::Kind::downloading))
        return;
    setDownloadedBytes(received);
    // An unknown total (0) shows no progress instead of dividing by zero. 50 of 200 bytes gives
    // 0.25, and 300 of 200 is held at 1.0.
    const double progress = expected == 0
        ? 0.0
        : std::clamp(static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0);
    setPhase(SoftwareUpdatePhase::downloading(m_phase->item, progress));
}

void SoftwareUpdateCoordinator::updateReleaseNotes(QStringList lines)
{
    if (!m_phase)
        return;
    // Working on a copy keeps the kind and progress as they are, and the change still goes through
    // setPhase(), so listeners hear of it.
    SoftwareUpdatePhase phase = *m_phase;
    phase.item.releaseNotes = std::move(lines);
    setPhase(std::move(phase));
}

void SoftwareUpdateCoordinator::readyToInstall(ChoiceHandler reply)
{
    if (!m_phase)
        return;
    // The download is over, so its cancel callback must not be callable any more.
    m_cancelDownloadHandler = nullptr;
    m_installHandler = std::move(reply);
    setPhase(SoftwareUpdatePhase::ready(m_phase->item));
}

void SoftwareUpdateCoordinator::markInstalling()
{
    if (!m_phase)
        return;
    setPhase(SoftwareUpdatePhase::installing(m_phase->item));
}

void SoftwareUpdateCoordinator::failed(SoftwareUpdateFailure failure, Action acknowledgement)
{
    // With nothing on screen the user cannot acknowledge the failure, so it is acknowledged here
    // at once.
    if (!m_phase) {
        if (acknowledgement)
            acknowledgement();
        return;
    }
    m_cancelDownloadHandler = nullptr;
    m_installHandler = nullptr;
    m_acknowledgementHandler = std::move(acknowledgement);
    // An install or quit still waiting for idle dictation belongs to the step that failed and must
    // not run later.
    m_deferredAction.reset();
    setPhase(SoftwareUpdatePhase::failed(m_phase->item, failure));
}

void SoftwareUpdateCoordinator::updateNotFound()
{
    // Only a repeated check of a required update is ended here; an offer or failure on display
    // stays.
    if (phaseIs(SoftwareUpdatePhase::Kind::checking))
        clear();
}

void SoftwareUpdateCoordinator::dismiss()
{
    clear();
}

bool SoftwareUpdateCoordinator::postponeRelaunchIfNeeded(Action continuation)
{
    // When idle, the continuation is left uncalled: false tells the caller to go on by itself.
    if (liveIsIdle())
        return false;
    if (!m_deferredRelaunchHandler)
        m_deferredRelaunchHandler = std::move(continuation);
    return true;
}

void SoftwareUpdateCoordinator::install()
{
    // The phase is not tested: the filled slot is the guard, and a second press finds it empty.
    if (!m_choiceHandler)
        return;
    take(m_choiceHandler)(SoftwareUpdateChoice::install);
}

void SoftwareUpdateCoordinator::skipVersion()
{
    if (!phaseIs(SoftwareUpdatePhase::Kind::available) || !isRegular() || !m_choiceHandler)
        return;
    take(m_choiceHandler)(SoftwareUpdateChoice::skip);
    clear();
}

void SoftwareUpdateCoordinator::close()
{
    // A required update cannot be closed. This test also ensures that m_phase has a value for the
    // switch below.
    if (!isRegular())
        return;
    switch (m_phase->kind) {
    case SoftwareUpdatePhase::Kind::available:
        if (ChoiceHandler handler = take(m_choiceHandler))
            handler(SoftwareUpdateChoice::dismiss);
        clear();
        return;
    case SoftwareUpdatePhase::Kind::ready:
        // Does nothing while an install waits for idle dictation, since installAndRestart() has
        // already taken the reply.
        installLater();
        return;
    case SoftwareUpdatePhase::Kind::failed:
        acknowledgeAndDismiss();
        return;
    case SoftwareUpdatePhase::Kind::downloading:
    case SoftwareUpdatePhase::Kind::installing:
    case SoftwareUpdatePhase::Kind::checking:
        return;
    }
}

void SoftwareUpdateCoordinator::installLater()
{
    if (!phaseIs(SoftwareUpdatePhase::Kind::ready) || !isRegular() || !m_installHandler)
        return;
    take(m_installHandler)(SoftwareUpdateChoice::dismiss);
    clear();
}

void SoftwareUpdateCoordinator::acknowledgeAndDismiss()
{
    if (Action acknowledgement = take(m_acknowledgementHandler))
        acknowledgement();
    clear();
}

void SoftwareUpdateCoordinator::cancelDownload()
{
    if (!phaseIs(SoftwareUpdatePhase::Kind::downloading) || !isRegular() || !m_cancelDownloadHandler)
        return;
    take(m_cancelDownloadHandler)();
    clear();
}

void SoftwareUpdateCoordinator::installAndRestart()
{
    // Open to required updates too. An action already waiting, install or quit, is not replaced.
    if (!phaseIs(SoftwareUpdatePhase::Kind::ready) || !m_installHandler || m_deferredAction)
        return;
    ChoiceHandler handler = take(m_installHandler);
    if (liveIsIdle()) {
        // The phase changes before the reply is given, so a failure reported from inside the
        // handler is not overwritten by "installing".
        setPhase(SoftwareUpdatePhase::installing(m_phase->item));
        handler(SoftwareUpdateChoice::install);
        return;
    }
    // The phase stays `ready` meanwhile; the reply moves into the deferred action and is given by
    // runDeferred().
    m_deferredAction = DeferredInstall { m_phase->item, std::move(handler) };
}

void SoftwareUpdateCoordinator::retry()
{
    if (!phaseIs(SoftwareUpdatePhase::Kind::failed))
        return;
    // Copied because clear() empties the phase that holds it.
    SoftwareUpdateItem item = m_phase->item;
    if (Action acknowledgement = take(m_acknowledgementHandler))
        acknowledgement();
    clear();
    // A required update stays on screen, and keeps blocking, until the new check has found
    // something: an offer, a failure or nothing newer.
    if (item.requirement.isRequired())
        setPhase(SoftwareUpdatePhase::checking(std::move(item)));
    // Called last, so a check that reports at once finds the `checking` phase in place:
    // updateNotFound() acts only on that phase, and failed() shows nothing without one.
    if (m_retryUpdateCheck)
        m_retryUpdateCheck();
}

void SoftwareUpdateCoordinator::quitWhenIdle()
{
    // Quitting from here is offered only for a required update, and a second request while one
    // waits changes nothing.
    if (!blocksNewDictation() || m_deferredAction)
        return;
    if (liveIsIdle()) {
        if (m_terminateApplication)
            m_terminateApplication();
        return;
    }
    m_deferredAction = DeferredTerminate {};
}

void SoftwareUpdateCoordinator::runDeferred(DeferredAction action)
{
    if (auto* install = std::get_if<DeferredInstall>(&action)) {
        setPhase(SoftwareUpdatePhase::installing(install->item));
        install->handler(SoftwareUpdateChoice::install);
        return;
    }
    if (m_terminateApplication)
        m_terminateApplication();
}

void SoftwareUpdateCoordinator::newDictationRefused()
{
    if (blocksNewDictation())
        Q_EMIT attentionRequested();
}

void SoftwareUpdateCoordinator::updateDictationState(const DictationState& state)
{
    m_dictationState = state;
    // The state passed in decides here; the provider is not asked.
    if (!isIdle(state))
        return;
    if (m_deferredAction) {
        // Moved out and reset before it runs, so a callback that re-enters the coordinator cannot
        // start it a second time.
        DeferredAction action = std::move(*m_deferredAction);
        m_deferredAction.reset();
        runDeferred(std::move(action));
    }
    if (Action relaunch = take(m_deferredRelaunchHandler))
        relaunch();
}

} // namespace vantro
