#pragma once

#include "Input/ProductFunctionShortcutRegistering.h"
#include "Input/ProductRightOptionShortcutListening.h"
#include "Input/ProductShortcutMonitoring.h"
#include "Platform/Keyboard/ProductStandardShortcutRegistering.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace vantro {

// Routes a shortcut by its key: the Fn key alone to the Fn registrar, an ordinary
// combination to the standard registrar; the right Option key is refused. One shortcut is
// active at a time. Every stop, start and failed start advances a generation counter, and
// an activation registered under an older generation is dropped, so nothing reaches the
// handler after a stop or a newer start.
class ProductShortcutMonitor final : public ProductShortcutMonitoring {
public:
    ProductShortcutMonitor(std::shared_ptr<ProductFunctionShortcutRegistering> functionRegistrar,
        std::shared_ptr<ProductStandardShortcutRegistering> standardRegistrar,
        std::shared_ptr<ProductRightOptionShortcutListening> rightOptionListener);
    ~ProductShortcutMonitor() override;
    ProductShortcutMonitor(const ProductShortcutMonitor&) = delete;
    ProductShortcutMonitor& operator=(const ProductShortcutMonitor&) = delete;

    ShortcutRegistrationResult start(const ProductShortcut& shortcut, Handler handler) override;
    void stop() override;

#ifdef VANTRO_TESTING
    std::size_t generationForTesting() const
    {
        return m_generation;
    }
    bool hasActiveRouteForTesting() const
    {
        return m_activeRoute.has_value();
    }
#endif

private:
    enum class Route { function, standard, rightOption };

    const std::shared_ptr<ProductFunctionShortcutRegistering> m_functionRegistrar;
    const std::shared_ptr<ProductStandardShortcutRegistering> m_standardRegistrar;
    const std::shared_ptr<ProductRightOptionShortcutListening> m_rightOptionListener;
    std::optional<Route> m_activeRoute;
    // Wraps on overflow, like the machine word it is.
    std::size_t m_generation = 0;
    // What the handler wrappers hold instead of the monitor itself: it dies with the
    // monitor, so a late activation finds it gone.
    std::shared_ptr<ProductShortcutMonitor*> m_self;
};

} // namespace vantro
