/*
 * Adapts the custom AI settings runtime to the settings-surface interface and supplies the factory
 * for its page. The surface holds no editing state itself; calls go to the shared runtime or to
 * its coordinator.
 */
#include "App/CustomAISettingsSurface.h"

#include "CustomAI/CustomAISettingsRuntime.h"
#include "UI/CustomAI/CustomAISettingsView.h"

namespace vantro {

CustomAISettingsSurface::CustomAISettingsSurface(std::shared_ptr<CustomAISettingsRuntime> runtime)
    : m_runtime(std::move(runtime))
{
}

QCoro::Task<> CustomAISettingsSurface::beginEditing()
{
    m_runtime->beginEditing();
    // Makes this a coroutine; nothing is awaited, so the returned task is already finished.
    co_return;
}

void CustomAISettingsSurface::dismiss()
{
    m_runtime->dismiss();
}

void CustomAISettingsSurface::setCloseHandler(std::function<void()> handler)
{
    m_runtime->coordinator().setCloseHandler(std::move(handler));
}

CustomAISettingsCoordinator& CustomAISettingsSurface::coordinator() const
{
    return m_runtime->coordinator();
}

CustomAISettingsSurface::ViewFactory CustomAISettingsSurface::viewFactory(ProductSettingsSurface* surface)
{
    // The cast gives null for a null surface as well as for one of another type.
    auto* settings = dynamic_cast<CustomAISettingsSurface*>(surface);
    if (!settings)
        return {};
    // The runtime outlives every page: the root's surfaces are dropped with the window, before
    // the product runtime that owns this surface.
    const std::shared_ptr<CustomAISettingsRuntime> runtime = settings->m_runtime;
    // Captures the runtime rather than the surface, so the factory does not depend on the
    // surface's lifetime. Each call builds a new view on the same coordinator.
    return [runtime]() -> std::unique_ptr<QWidget> {
        return std::make_unique<CustomAISettingsView>(runtime->coordinator());
    };
}

} // namespace vantro
