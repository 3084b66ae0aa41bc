#include "Updates/SoftwareUpdateRuntime.h"

#include "Updates/SoftwareUpdateCoordinator.h"

namespace vantro {

SoftwareUpdateRuntime::SoftwareUpdateRuntime(std::shared_ptr<SoftwareUpdateCoordinator> coordinator,
    std::shared_ptr<SoftwareUpdateChecking> checker, std::vector<std::shared_ptr<void>> retainedObjects,
    RefreshLanguage refreshLanguage, Present present)
    : m_coordinator(std::move(coordinator))
    , m_checker(std::move(checker))
    , m_refreshLanguage(std::move(refreshLanguage))
    , m_present(std::move(present))
    , m_retainedObjects(std::move(retainedObjects))
{
    m_present(m_coordinator->phase());
    m_observation = QObject::connect(m_coordinator.get(), &SoftwareUpdateCoordinator::phaseChanged,
        m_coordinator.get(), [this] { m_present(m_coordinator->phase()); });
}

SoftwareUpdateRuntime::~SoftwareUpdateRuntime()
{
    QObject::disconnect(m_observation);
}

bool SoftwareUpdateRuntime::blocksNewDictation() const
{
    return m_coordinator->blocksNewDictation();
}

void SoftwareUpdateRuntime::prepareForLaunch(const DictationState& state)
{
    m_coordinator->updateDictationState(state);
    if (m_didPrepareForLaunch)
        return;
    m_didPrepareForLaunch = true;
    if (m_checker->start())
        m_checker->checkInBackground();
}

void SoftwareUpdateRuntime::updateDictationState(const DictationState& state)
{
    m_coordinator->updateDictationState(state);
}

void SoftwareUpdateRuntime::updateLanguage(VantroLanguage language)
{
    if (m_lastLanguage == language)
        return;
    m_lastLanguage = language;
    m_refreshLanguage(language);
}

} // namespace vantro
