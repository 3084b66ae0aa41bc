/*
 * Fills the table of libpulse function pointers from the library named by VANTRO_LIBPULSE_FILE,
 * binding each by name in a callback given to lazyFunctionTable. PulseAudioConnection checks get()
 * for null once, before it makes its loop, and from then on calls through libpulse(), which
 * dereferences the table unchecked. A function added to the struct must be bound here as well, or
 * its pointer stays null.
 */
#include "Platform/Audio/LibpulseFunctions.h"

#include "Support/LazyLibrary.h"

namespace vantro {

const LibpulseFunctions* LibpulseFunctions::get()
{
    return lazyFunctionTable<LibpulseFunctions>(
        VANTRO_LIBPULSE_FILE, [](LazyLibrary& lib, LibpulseFunctions& functions) {
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_connect);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_disconnect);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_errno);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_get_server_info);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_get_source_info_by_name);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_get_source_info_list);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_get_state);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_new);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_set_state_callback);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_set_subscribe_callback);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_subscribe);
            VANTRO_BIND_FUNCTION(lib, functions, pa_context_unref);
            // Paired with pa_timeval_add below to turn a delay into the absolute time a timer
            // event takes.
            VANTRO_BIND_FUNCTION(lib, functions, pa_gettimeofday);
            VANTRO_BIND_FUNCTION(lib, functions, pa_operation_cancel);
            VANTRO_BIND_FUNCTION(lib, functions, pa_operation_get_state);
            // Calls such as pa_context_subscribe hand back an operation reference that the caller
            // has to release with this.
            VANTRO_BIND_FUNCTION(lib, functions, pa_operation_unref);
            VANTRO_BIND_FUNCTION(lib, functions, pa_sample_spec_valid);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_connect_record);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_disconnect);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_drop);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_get_context);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_get_state);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_new);
            // A peeked fragment stays at the head of the stream's buffer until pa_stream_drop
            // removes it, so the two are used as a pair.
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_peek);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_readable_size);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_set_read_callback);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_set_state_callback);
            VANTRO_BIND_FUNCTION(lib, functions, pa_stream_unref);
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_free);
            // Timers are made and freed through the function pointers in the structure this
            // returns, which is why no timer functions are bound here.
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_get_api);
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_lock);
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_new);
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_set_name);
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_signal);
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_start);
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_stop);
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_unlock);
            // Releases the loop's lock while it sleeps and holds it again on return;
            // pa_threaded_mainloop_signal is what wakes it.
            VANTRO_BIND_FUNCTION(lib, functions, pa_threaded_mainloop_wait);
            VANTRO_BIND_FUNCTION(lib, functions, pa_timeval_add);
        });
}

} // namespace vantro
