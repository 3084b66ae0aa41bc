#pragma once

#include <QByteArray>

#include <cstddef>

namespace vantro {

// Overwrites `size` bytes with zeros in a way the compiler cannot drop as a dead store, so
// secrets and consumed audio do not linger in freed or reused memory.
void secureZero(void* data, std::size_t size);

// Zeroes the bytes `bytes` owns and leaves it empty. When another QByteArray shares the
// same storage, that owner still needs the bytes: they are left alone and only this
// reference is dropped.
void secureZero(QByteArray& bytes);

} // namespace vantro
