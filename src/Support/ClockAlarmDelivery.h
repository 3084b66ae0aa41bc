#pragma once

#include <functional>
#include <memory>

namespace vantro::detail {

// Delivers an alarm of a system clock. The timer or socket notifier that noticed the deadline
// posts the call instead of making it, so `fire` (which may destroy the alarm, and with it the
// timer) never runs inside that object's own signal; destroying the alarm before the posted
// call runs cancels the call.
class ClockAlarmDelivery {
public:
    explicit ClockAlarmDelivery(std::function<void()> fire);

    void post() const;

private:
    std::shared_ptr<std::function<void()>> m_fire;
};

} // namespace vantro::detail
