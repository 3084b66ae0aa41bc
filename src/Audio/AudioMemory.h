#pragma once

#include <cstddef>

namespace vantro {

// Overwrites audio bytes with zeros in a way the compiler cannot drop as a dead store, so
// consumed microphone audio does not linger in freed or reused memory.
void zeroAudioBytes(void* data, std::size_t size);

} // namespace vantro

#include <algorithm>
#include <vector>

namespace vantro {

// Grows `buffer`'s capacity to at least `capacity` without leaving a copy of its
// contents in the released allocation.
template<typename T>
void reserveAudioBuffer(std::vector<T>& buffer, std::size_t capacity)
{
    if (buffer.capacity() >= capacity)
        return;
    std::vector<T> larger;
    larger.reserve(std::max(capacity, buffer.capacity() * 2));
    larger.assign(buffer.begin(), buffer.end());
    zeroAudioBytes(buffer.data(), buffer.size() * sizeof(T));
    buffer.swap(larger);
}

} // namespace vantro
