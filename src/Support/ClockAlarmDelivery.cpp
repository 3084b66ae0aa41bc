#include "Support/ClockAlarmDelivery.h"

#include "Support/Suspension.h"

namespace vantro::detail {

ClockAlarmDelivery::ClockAlarmDelivery(std::function<void()> fire)
    : m_fire(std::make_shared<std::function<void()>>(std::move(fire)))
{
}

void ClockAlarmDelivery::post() const
{
    postToMainThread([weak = std::weak_ptr(m_fire)] {
        // Holding our own reference keeps the callable alive if it destroys the alarm.
        if (const auto fire = weak.lock())
            (*fire)();
    });
}

} // namespace vantro::detail
