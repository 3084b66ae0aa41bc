/*
 * Wipes audio memory by handing the pointer and byte count to secureZero.
 */
#include "Audio/AudioMemory.h"

#include "Support/SecureZero.h"

namespace vantro {

void zeroAudioBytes(void* data, std::size_t size)
{
    secureZero(data, size);
}

} // namespace vantro
