/*
 * Wires the coordinator to the window and passes the application's calls on to the parts. Phase
 * changes and attention requests travel from the coordinator's signals to the window, while
 * dictation state goes the other way, into the coordinator. The first prepareForLaunch also starts
 * the checker.
 */
#include "Updates/SoftwareUpdateRuntime.h"

#include "Updates/SoftwareUpdateCheckRelay.h"
#include "Updates/SoftwareUpdateCoordinator.h"
#include "Updates/SoftwareUpdatePresenting.h"
#include "Updates/SoftwareUpdateUserDriving.h"

namespace vantro {

SoftwareUpdateRuntime::SoftwareUpdateRuntime(Parts parts)
    : m_parts(std::move(parts))
{
    SoftwareUpdateCoordinator* const coordinator = m_parts.coordinator.get();
    SoftwareUpdatePresenting* const window = m_parts.window.get();
    // Shows the current phase at once, since the signal connected next reports only later changes.
    window->present(coordinator->phase());
    m_phaseObservation = QObject::connect(coordinator, &SoftwareUpdateCoordinator::phaseChanged, coordinator,
        [coordinator, window] { window->present(coordinator->phase()); });
    m_attentionObservation = QObject::connect(coordinator, &SoftwareUpdateCoordinator::attentionRequested,
        coordinator, [window] { window->requestAttention(); });
}

SoftwareUpdateRuntime::~SoftwareUpdateRuntime()
{
    // The coordinator is shared and may outlive this object, while both lambdas hold a raw pointer
    // to the window. They must be disconnected before the parts are destroyed.
    QObject::disconnect(m_phaseObservation);
    QObject::disconnect(m_attentionObservation);
    // The parts then end in the reverse order of Parts: the window, the updater (which reports
    // to the driver), the driver, the coordinator, the relay.
}

bool SoftwareUpdateRuntime::blocksNewDictation() const
{
    return m_parts.coordinator->blocksNewDictation();
}

void SoftwareUpdateRuntime::prepareForLaunch(const DictationState& state)
{
    // The state is passed on with every call, and before the first check begins. The flag is set
    // before start(), so a failed start is not tried again.
    m_parts.coordinator->updateDictationState(state);
    if (m_didPrepareForLaunch)
        return;
    m_didPrepareForLaunch = true;
    if (m_parts.checker->start())
        m_parts.checker->checkInBackground();
}

void SoftwareUpdateRuntime::updateDictationState(const DictationState& state)
{
    m_parts.coordinator->updateDictationState(state);
}

void SoftwareUpdateRuntime::updateLanguage(VantroLanguage language)
{
    // The stored language starts out empty, so the first call always reaches the window.
    if (m_lastLanguage == language)
        return;
    m_lastLanguage = language;
    m_parts.window->refreshLanguage(language);
}

void SoftwareUpdateRuntime::newDictationRefused()
{
    m_parts.coordinator->newDictationRefused();
}

} // namespace vantro
