#include "Support/SecureFileDescriptor.h"

#include <cerrno>
#include <unistd.h>

namespace vantro {

SecureFileDescriptor& SecureFileDescriptor::operator=(SecureFileDescriptor&& other) noexcept
{
    if (this != &other) {
        close();
        m_descriptor = other.release();
    }
    return *this;
}

SecureFileDescriptor::~SecureFileDescriptor()
{
    close();
}

int SecureFileDescriptor::release() noexcept
{
    const int descriptor = m_descriptor;
    m_descriptor = -1;
    return descriptor;
}

int SecureFileDescriptor::close() noexcept
{
    if (m_descriptor < 0) {
        return 0;
    }
    // Linux releases the descriptor even when close() fails, so it is never retried.
    const int result = ::close(release());
    return result == 0 ? 0 : errno;
}

} // namespace vantro
