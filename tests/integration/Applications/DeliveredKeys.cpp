/*
 * Counts the key presses the X server delivers to one client, through the RECORD extension. One
 * connection controls the recording while a second is blocked in a thread, whose callback adds to
 * a counter per keycode. The context must exist before the thread enables it, and must be disabled
 * before the thread can be joined.
 */
#include "DeliveredKeys.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>

#include <array>

namespace vantro::test {

struct DeliveredKeys::Recording {
    // The context is made and ended on `control`; `data` is blocked in the recording.
    Display* control = nullptr;
    Display* data = nullptr;
    XRecordContext context = 0;
    // Indexed by keycode, which is one byte in the event; atomic because the recording thread
    // writes while presses() reads.
    std::array<std::atomic<int>, 256> presses {};
};

namespace {

void intercepted(XPointer closure, XRecordInterceptData* intercepted)
{
    auto* recording = reinterpret_cast<DeliveredKeys::Recording*>(closure);
    if (intercepted->category == XRecordFromServer && intercepted->data_len > 0) {
        const auto* event = reinterpret_cast<const unsigned char*>(intercepted->data);
        // The top bit marks events sent by another client and is masked off, so 0x82 counts as
        // KeyPress (2) too.
        if ((event[0] & 0x7F) == KeyPress)
            ++recording->presses[event[1]];
    }
    XRecordFreeData(intercepted);
}

// Set by the error handler while the context is made: Xlib's own handler would end the process.
bool creationFailed = false;

int noteError(Display*, XErrorEvent*)
{
    creationFailed = true;
    return 0;
}

} // namespace

DeliveredKeys::DeliveredKeys(quint32 resource)
    : m_state(std::make_unique<Recording>())
{
    m_state->control = XOpenDisplay(nullptr);
    m_state->data = XOpenDisplay(nullptr);
    int major = 0;
    int minor = 0;
    if (!m_state->control || !m_state->data || !XRecordQueryVersion(m_state->control, &major, &minor))
        return;
    XRecordRange* range = XRecordAllocRange();
    if (!range)
        return;
    range->delivered_events.first = KeyPress;
    range->delivered_events.last = KeyRelease;
    XRecordClientSpec client = resource;
    creationFailed = false;
    const auto previous = XSetErrorHandler(noteError);
    m_state->context = XRecordCreateContext(m_state->control, 0, &client, 1, &range, 1);
    XFree(range);
    // The context exists before the recording is asked for on the other connection.
    XSync(m_state->control, False);
    // The sync above has brought in any error of the creation, so the previous handler can return.
    XSetErrorHandler(previous);
    if (!m_state->context || creationFailed)
        return;
    m_recording = true;
    m_thread = std::thread([state = m_state.get()] {
        XRecordEnableContext(state->data, state->context, intercepted, reinterpret_cast<XPointer>(state));
    });
}

DeliveredKeys::~DeliveredKeys()
{
    if (m_recording) {
        XRecordDisableContext(m_state->control, m_state->context);
        // Disabling makes the blocked call in the thread return; it must reach the server before
        // the join, which would otherwise wait forever.
        XSync(m_state->control, False);
        m_thread.join();
        XRecordFreeContext(m_state->control, m_state->context);
    }
    if (m_state->data)
        XCloseDisplay(m_state->data);
    if (m_state->control)
        XCloseDisplay(m_state->control);
}

int DeliveredKeys::presses(unsigned long keysym) const
{
    if (!m_state->control)
        return 0;
    const KeyCode code = XKeysymToKeycode(m_state->control, keysym);
    // A keysym on no key of the current layout has keycode 0 and counts as never pressed.
    return code ? m_state->presses[code].load() : 0;
}

} // namespace vantro::test
