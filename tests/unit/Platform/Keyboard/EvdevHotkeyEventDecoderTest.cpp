/*
 * Feeds single kernel input events to the decoder and compares each result with the product's own
 * hotkey event, or with nothing where the event has no meaning for hotkeys. The main test is a
 * table of step sequences: the decoder keeps state between steps, so each expectation depends on
 * those before it in the same case. Two further tests cover the state itself, when a device goes
 * away or everything is reset, and the recognition of lost events. No device or event loop is
 * involved.
 */
#include "Platform/Keyboard/EvdevHotkeyEventDecoder.h"
#include "Platform/Keyboard/HotkeyInputEvent.h"

#include <gtest/gtest.h>

#include <linux/input.h>

#include <optional>
#include <vector>

namespace vantro {

// Lets GoogleTest print readable events on a mismatch. It stands in the namespace of
// HotkeyInputEvent, outside the anonymous one, so that argument-dependent lookup finds it. The
// names are indexed by the numeric value of kind(), so their order has to follow that enumeration.
static void PrintTo(const HotkeyInputEvent& event, std::ostream* os)
{
    const char* kinds[] = { "flagsChanged", "keyDown", "keyUp" };
    *os << kinds[static_cast<int>(event.kind())] << "(" << event.keyCode() << ", 0x" << std::hex
        << event.flags() << std::dec << ")";
}

namespace {

using Event = HotkeyInputEvent;
namespace Keys = HotkeyKeys;

// The values the kernel gives an EV_KEY event; 2 is autorepeat while a key is held.
constexpr int pressed = 1;
constexpr int released = 0;
constexpr int repeated = 2;

input_event raw(quint16 type, quint16 code, int value)
{
    input_event event {};
    event.type = type;
    event.code = code;
    event.value = value;
    return event;
}

input_event key(quint16 code, int value)
{
    return raw(EV_KEY, code, value);
}

// An empty `expected` means that the decoder must report nothing for this event.
struct Step {
    int device;
    input_event event;
    std::optional<Event> expected;
};

TEST(EvdevHotkeyEventDecoderTest, DecodesRecordedDeviceEvents)
{
    const quint64 fn = Keys::functionFlag;
    const quint64 shift = Keys::shiftFlag;
    const quint64 control = Keys::controlFlag;
    const quint64 option = Keys::optionFlag;
    const quint64 command = Keys::commandFlag;
    const quint64 caps = Keys::capsLockFlag;
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Flags describe the state after the event, over all devices. In the modifier case they grow
    // from control to control, option, command and shift, and releasing the left Ctrl takes away
    // control alone. With both Shifts down, the first release is still reported but keeps the
    // shift bit; only the second gives 0. Caps Lock follows the light, not the key: pressing it
    // reports flags 0, the LED event then sets the bit, and the same LED state from device 1
    // reports nothing.
    const Case cases[] = {
        { "the Fn key with its report frames and scan codes",
            { { 0, raw(EV_MSC, MSC_SCAN, 0x70065), std::nullopt },
                { 0, key(KEY_FN, pressed), Event::flagsChanged(63, fn) },
                { 0, raw(EV_SYN, SYN_REPORT, 0), std::nullopt }, { 0, key(KEY_FN, repeated), std::nullopt },
                { 0, key(KEY_FN, released), Event::flagsChanged(63, 0) } } },
        { "each modifier key sets its own bit",
            { { 0, key(KEY_LEFTCTRL, pressed), Event::flagsChanged(0x3B, control) },
                { 0, key(KEY_RIGHTALT, pressed), Event::flagsChanged(0x3D, control | option) },
                { 0, key(KEY_LEFTMETA, pressed), Event::flagsChanged(0x37, control | option | command) },
                { 0, key(KEY_RIGHTSHIFT, pressed),
                    Event::flagsChanged(0x3C, control | option | command | shift) },
                { 0, key(KEY_LEFTCTRL, released), Event::flagsChanged(0x3B, option | command | shift) } } },
        { "a modifier held on another keyboard counts",
            { { 0, key(KEY_FN, pressed), Event::flagsChanged(63, fn) },
                { 1, key(KEY_LEFTSHIFT, pressed), Event::flagsChanged(0x38, fn | shift) },
                { 0, key(KEY_FN, released), Event::flagsChanged(63, shift) } } },
        { "releasing one Shift while the other is down keeps Shift",
            { { 0, key(KEY_LEFTSHIFT, pressed), Event::flagsChanged(0x38, shift) },
                { 0, key(KEY_RIGHTSHIFT, pressed), Event::flagsChanged(0x3C, shift) },
                { 0, key(KEY_LEFTSHIFT, released), Event::flagsChanged(0x38, shift) },
                { 0, key(KEY_RIGHTSHIFT, released), Event::flagsChanged(0x3C, 0) } } },
        { "ordinary keys, with repeats as key-downs",
            { { 0, key(KEY_A, pressed), Event::keyDown(0x00) },
                { 0, key(KEY_A, repeated), Event::keyDown(0x00) },
                { 0, key(KEY_A, released), Event::keyUp(0x00) },
                { 0, key(KEY_SPACE, pressed), Event::keyDown(0x31) } } },
        { "a key the product has no code for still goes down",
            { { 0, key(KEY_BRIGHTNESSDOWN, pressed),
                Event::keyDown(EvdevHotkeyEventDecoder::unknownKeyCode) } } },
        { "buttons, other event types and odd values are not keys",
            { { 0, key(BTN_LEFT, pressed), std::nullopt },
                { 0, key(BTN_TRIGGER_HAPPY1, pressed), std::nullopt },
                { 0, raw(EV_REL, REL_X, 3), std::nullopt }, { 0, key(KEY_A, 7), std::nullopt } } },
        { "the Caps Lock light, reported once per change",
            { { 0, key(KEY_CAPSLOCK, pressed), Event::flagsChanged(0x39, 0) },
                { 0, raw(EV_LED, LED_CAPSL, 1), Event::flagsChanged(0x39, caps) },
                { 1, raw(EV_LED, LED_CAPSL, 1), std::nullopt },
                { 0, key(KEY_CAPSLOCK, repeated), std::nullopt },
                { 0, key(KEY_FN, pressed), Event::flagsChanged(63, fn | caps) },
                { 0, raw(EV_LED, LED_CAPSL, 0), Event::flagsChanged(0x39, fn) },
                { 0, raw(EV_LED, LED_NUML, 1), std::nullopt } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new decoder for each case, so that keys left down in one cannot colour the next.
        EvdevHotkeyEventDecoder decoder;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(decoder.decode(c.steps[i].device, c.steps[i].event), c.steps[i].expected);
        }
    }
}

TEST(EvdevHotkeyEventDecoderTest, AnUnpluggedKeyboardReleasesItsModifiers)
{
    EvdevHotkeyEventDecoder decoder;
    decoder.setCapsLock(true);
    decoder.decode(0, key(KEY_FN, pressed));
    decoder.decode(1, key(KEY_LEFTCTRL, pressed));
    EXPECT_EQ(decoder.flags(), Keys::functionFlag | Keys::controlFlag | Keys::capsLockFlag);
    // Control was held on device 1 only, so it disappears, while Fn on device 0 and the Caps Lock
    // state stay.
    decoder.forgetDevice(1);
    EXPECT_EQ(decoder.flags(), Keys::functionFlag | Keys::capsLockFlag);
    // Unlike forgetting a device, a reset also clears Caps Lock.
    decoder.reset();
    EXPECT_EQ(decoder.flags(), 0u);
}

TEST(EvdevHotkeyEventDecoderTest, RecognisesDroppedEvents)
{
    EXPECT_TRUE(EvdevHotkeyEventDecoder::isSyncDropped(raw(EV_SYN, SYN_DROPPED, 0)));
    EXPECT_FALSE(EvdevHotkeyEventDecoder::isSyncDropped(raw(EV_SYN, SYN_REPORT, 0)));
    // As a key code the number of SYN_DROPPED, 3, is the ordinary key KEY_2, so the event type has
    // to be checked too.
    EXPECT_FALSE(EvdevHotkeyEventDecoder::isSyncDropped(raw(EV_KEY, SYN_DROPPED, 0)));
}

} // namespace
} // namespace vantro
