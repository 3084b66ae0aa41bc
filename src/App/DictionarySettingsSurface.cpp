/*
 * Passes the ready screen's calls on to the shared dictionary coordinator: beginEditing() finishes
 * when the load has, and the close handler is handed over rather than kept here.
 */
#include "App/DictionarySettingsSurface.h"

#include "Dictionary/DictionarySettingsCoordinator.h"

#include <QPointer>

namespace vantro {

DictionarySettingsSurface::DictionarySettingsSurface(
    std::shared_ptr<DictionarySettingsCoordinator> coordinator)
    : m_coordinator(std::move(coordinator))
{
}

QCoro::Task<> DictionarySettingsSurface::beginEditing()
{
    const QPointer<DictionarySettingsCoordinator> coordinator(m_coordinator.get());
    co_await coordinator->load();
}

void DictionarySettingsSurface::setCloseHandler(std::function<void()> handler)
{
    m_coordinator->setCloseHandler(std::move(handler));
}

} // namespace vantro
