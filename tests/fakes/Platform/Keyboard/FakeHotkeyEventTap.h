#pragma once

#include "Platform/Keyboard/HotkeyEventTapping.h"

namespace vantro::test {

// A keyboard tap the test drives: counts starts and stops, keeps the handler of the current
// observation and hands it the events the test sends. `available` false makes starts fail, as
// without a readable keyboard.
class FakeHotkeyEventTap final : public HotkeyEventTapping {
public:
    bool start(DecisionHandler handler) override
    {
        ++starts;
        this->handler = available ? std::move(handler) : nullptr;
        return available;
    }
    void stop() override
    {
        ++stops;
        handler = nullptr;
    }

    bool isActive() const { return handler != nullptr; }
    // What the current observation decides; an inactive tap lets everything pass.
    HotkeyDecision send(const HotkeyInputEvent& event) const
    {
        return handler ? handler(event) : HotkeyDecision::passThrough;
    }

    bool available = true;
    DecisionHandler handler;
    int starts = 0;
    int stops = 0;
};

} // namespace vantro::test
