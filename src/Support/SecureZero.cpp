#include "Support/SecureZero.h"

#include <cstring>

namespace vantro {

void secureZero(void* data, std::size_t size)
{
    if (data != nullptr && size > 0)
        explicit_bzero(data, size);
}

void secureZero(QByteArray& bytes)
{
    // data() would detach a shared buffer and zero a private copy.
    if (!bytes.isEmpty() && bytes.isDetached())
        secureZero(bytes.data(), static_cast<std::size_t>(bytes.size()));
    bytes = QByteArray();
}

} // namespace vantro
