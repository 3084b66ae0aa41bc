/*
 * Runs fontconfig's first initialisation on a named thread, which wait() joins; the destructor
 * waits too, because destroying a joinable std::thread would end the process.
 */
#include "Platform/Appearance/FontConfigurationPreload.h"

#include <fontconfig/fontconfig.h>

#include <pthread.h>

namespace vantro {

FontConfigurationPreload::FontConfigurationPreload()
    : m_thread([] { FcInit(); })
{
    pthread_setname_np(m_thread.native_handle(), "fontconfig");
}

FontConfigurationPreload::~FontConfigurationPreload()
{
    wait();
}

void FontConfigurationPreload::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace vantro
