/*
 * Starts and stops one shortcut registration at a time, choosing the registrar by the kind of key.
 * `start` ends the previous registration, wraps the handler with a fresh generation number and
 * records the route only once the registrar accepts. `stop` uses that route to find the registrar
 * to stop, and the wrapper checks both number and route before calling the handler.
 */
#include "Input/ProductShortcutMonitor.h"

namespace vantro {

ProductShortcutMonitor::ProductShortcutMonitor(
    std::shared_ptr<ProductFunctionShortcutRegistering> functionRegistrar,
    std::shared_ptr<ProductStandardShortcutRegistering> standardRegistrar,
    std::shared_ptr<ProductRightOptionShortcutListening> rightOptionListener)
    : m_functionRegistrar(std::move(functionRegistrar))
    , m_standardRegistrar(std::move(standardRegistrar))
    , m_rightOptionListener(std::move(rightOptionListener))
    , m_self(std::make_shared<ProductShortcutMonitor*>(this))
{
}

ProductShortcutMonitor::~ProductShortcutMonitor() = default;

void ProductShortcutMonitor::stop()
{
    // Advanced even without an active route, so that every wrapper handed out earlier is out of
    // date.
    ++m_generation;
    if (!m_activeRoute)
        return;
    switch (*m_activeRoute) {
    case Route::function:
        m_functionRegistrar->stop();
        break;
    case Route::standard:
        m_standardRegistrar->stop();
        break;
    // `start` never records this route, so there is nothing to stop.
    case Route::rightOption:
        break;
    }
    m_activeRoute.reset();
}

ShortcutRegistrationResult ProductShortcutMonitor::start(const ProductShortcut& shortcut, Handler handler)
{
    stop();
    // Taken after `stop` has advanced the counter: from 0, `stop` makes it 1 and the token is 2; a
    // failed registration then leaves 3.
    const std::size_t token = ++m_generation;

    std::weak_ptr<ProductShortcutMonitor*> weakSelf = m_self;
    auto wrapper = [weakSelf, token, handler = std::move(handler)] {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        const ProductShortcutMonitor& monitor = **self;
        // The route is still empty while a registrar's `start` runs, so an activation during that
        // call is dropped as well.
        if (monitor.m_generation != token || !monitor.m_activeRoute)
            return;
        if (handler)
            handler();
    };

    switch (shortcut.key().kind()) {
    case ProductShortcut::Key::Kind::rightOption:
        ++m_generation;
        return ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unsupported);

    case ProductShortcut::Key::Kind::standard: {
        const auto result = m_standardRegistrar->start(shortcut, std::move(wrapper));
        if (!result.isRegistered()) {
            // The wrapper is outdated before the registrar stops, so an activation arriving during
            // that stop finds a stale token. The route stays empty, and a later `stop` leaves this
            // registrar alone.
            ++m_generation;
            m_standardRegistrar->stop();
            return result;
        }
        m_activeRoute = Route::standard;
        return result;
    }

    case ProductShortcut::Key::Kind::function: {
        const auto result = m_functionRegistrar->start(std::move(wrapper));
        if (!result.isRegistered()) {
            // Same order as for the standard route: outdate the token, then clean up the
            // registrar.
            ++m_generation;
            m_functionRegistrar->stop();
            return result;
        }
        m_activeRoute = Route::function;
        return result;
    }
    }
    return ShortcutRegistrationResult::failed(ShortcutRegistrationFailure::unsupported);
}

} // namespace vantro
