#pragma once

#include <functional>

using GMainContext = struct _GMainContext;

namespace vantro {

// A GLib main context iterated on a thread of its own for the life of the process.
//
// GLib's asynchronous calls (libsecret's among them) deliver their results through the
// main context that was the thread-default one when they started. Qt usually iterates
// GLib's default context on the GUI thread, but not always (QT_NO_GLIB, a non-GLib event
// dispatcher), and a call whose context nobody iterates never completes. Calls started from
// invoke() run on this thread, where this context is the thread-default one, so they complete
// whatever Qt does. Nothing on this thread blocks: it only starts calls and runs their
// callbacks.
class GLibContextThread {
public:
    // The one thread, started on first use and never stopped (like GLib's own D-Bus thread).
    static GLibContextThread& shared();

    GLibContextThread(const GLibContextThread&) = delete;
    GLibContextThread& operator=(const GLibContextThread&) = delete;

    // Runs `function` on the thread, soon. Any thread.
    void invoke(std::function<void()> function);

    // Whether the caller runs on this thread.
    bool isCurrent() const;

private:
    GLibContextThread();

    GMainContext* m_context;
};

} // namespace vantro
