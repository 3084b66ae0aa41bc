#include "Audio/AudioMemory.h"

#include <cstring>

namespace vantro {

void zeroAudioBytes(void* data, std::size_t size)
{
    if (data != nullptr && size > 0)
        explicit_bzero(data, size);
}

} // namespace vantro
