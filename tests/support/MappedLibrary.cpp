#include "support/MappedLibrary.h"

#include <dlfcn.h>

namespace vantro::test {

bool isMapped(const char* fileName)
{
    void* handle = ::dlopen(fileName, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        ::dlclose(handle);
    return handle != nullptr;
}

} // namespace vantro::test
