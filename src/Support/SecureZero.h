#pragma once

#include <QByteArray>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace vantro {

// Overwrites `size` bytes with zeros in a way the compiler cannot drop as a dead store, so
// secrets and consumed audio do not linger in freed or reused memory.
void secureZero(void* data, std::size_t size);

// Zeroes the bytes `bytes` owns and leaves it empty. When another QByteArray shares the
// same storage, that owner still needs the bytes: they are left alone and only this
// reference is dropped.
void secureZero(QByteArray& bytes);

// Grows `buffer`'s capacity to at least `capacity` without leaving a copy of its contents in
// the released allocation.
template <typename T> void secureReserve(std::vector<T>& buffer, std::size_t capacity)
{
    if (buffer.capacity() >= capacity)
        return;
    std::vector<T> larger;
    larger.reserve(std::max(capacity, buffer.capacity() * 2));
    larger.assign(buffer.begin(), buffer.end());
    secureZero(buffer.data(), buffer.size() * sizeof(T));
    buffer.swap(larger);
}

} // namespace vantro
