/*
 * Runs a private GLib main loop on a detached thread and lets other threads queue functions onto
 * it. Each function travels as a heap copy owned by its source, which runs it once and then frees
 * it.
 */
#include "Platform/Secrets/GLibContextThread.h"

#include <glib.h>

#include <pthread.h>
#include <thread>

namespace vantro {

namespace {

gboolean runOnce(gpointer data)
{
    (*static_cast<std::function<void()>*>(data))();
    // Removing the source triggers destroyFunction, which frees the copy.
    return G_SOURCE_REMOVE;
}

void destroyFunction(gpointer data)
{
    delete static_cast<std::function<void()>*>(data);
}

thread_local bool onContextThread = false;

} // namespace

GLibContextThread& GLibContextThread::shared()
{
    // Deliberately never destroyed: calls in flight at exit keep their callbacks here, and the
    // thread has nothing to clean up.
    static GLibContextThread* const thread = new GLibContextThread();
    return *thread;
}

GLibContextThread::GLibContextThread()
    : m_context(g_main_context_new())
{
    // The thread holds a reference of its own to the context.
    GMainContext* context = g_main_context_ref(m_context);
    std::thread([context] {
        pthread_setname_np(pthread_self(), "vantro-glib");
        onContextThread = true;
        // Must precede the loop, so that calls started from queued functions report back here.
        g_main_context_push_thread_default(context);
        GMainLoop* loop = g_main_loop_new(context, FALSE);
        g_main_loop_run(loop);
    }).detach();
}

void GLibContextThread::invoke(std::function<void()> function)
{
    auto* data = new std::function<void()>(std::move(function));
    // Attaching a source never runs the function inline, even when invoke() is called on this
    // thread; idle sources would otherwise get a lower priority.
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &runOnce, data, &destroyFunction);
    g_source_attach(source, m_context);
    g_source_unref(source);
}

bool GLibContextThread::isCurrent() const
{
    return onContextThread;
}

} // namespace vantro
