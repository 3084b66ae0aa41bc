#pragma once

#include "App/ProductSettingsSurface.h"

#include <QWidget>

#include <memory>

namespace vantro {

class CustomAISettingsCoordinator;
class CustomAISettingsRuntime;

// The custom AI provider settings as a surface of the ready screen. Showing it starts a fresh
// load (any earlier one is made stale); leaving it by any route stops the load and forgets the
// secrets drafted, so no credential stays in memory behind a closed page. The coordinator's own
// close (after a save or a cancel) reaches the runtime's handler.
class CustomAISettingsSurface final : public ProductSettingsSurface {
public:
    using ViewFactory = std::function<std::unique_ptr<QWidget>()>;

    explicit CustomAISettingsSurface(std::shared_ptr<CustomAISettingsRuntime> runtime);

    // Starts the load and returns at once: the runtime owns the load task, so a later showing
    // or a dismissal can cancel it.
    QCoro::Task<> beginEditing() override;
    void dismiss() override;
    void setCloseHandler(std::function<void()> handler) override;

    CustomAISettingsCoordinator& coordinator() const;

    // The page the ready screen shows for `surface` when it is this surface; an empty factory
    // otherwise (the root then offers no custom AI settings).
    static ViewFactory viewFactory(ProductSettingsSurface* surface);

private:
    const std::shared_ptr<CustomAISettingsRuntime> m_runtime;
};

} // namespace vantro
