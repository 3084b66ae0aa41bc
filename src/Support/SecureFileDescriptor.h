#pragma once

namespace vantro {

// Owns one POSIX file descriptor and closes it when destroyed. Move-only.
class SecureFileDescriptor {
public:
    SecureFileDescriptor() noexcept = default;
    explicit SecureFileDescriptor(int descriptor) noexcept
        : m_descriptor(descriptor)
    {
    }
    SecureFileDescriptor(SecureFileDescriptor&& other) noexcept
        : m_descriptor(other.release())
    {
    }
    SecureFileDescriptor& operator=(SecureFileDescriptor&& other) noexcept;
    SecureFileDescriptor(const SecureFileDescriptor&) = delete;
    SecureFileDescriptor& operator=(const SecureFileDescriptor&) = delete;
    ~SecureFileDescriptor();

    int get() const noexcept { return m_descriptor; }
    bool isValid() const noexcept { return m_descriptor >= 0; }
    int release() noexcept;
    // Closes now and reports close()'s errno (0 on success); closing an empty holder is 0.
    int close() noexcept;

private:
    int m_descriptor = -1;
};

} // namespace vantro
