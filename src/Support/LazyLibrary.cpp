#include "Support/LazyLibrary.h"

#include <QLoggingCategory>

#include <dlfcn.h>

namespace vantro {

namespace {
Q_LOGGING_CATEGORY(lazyLibraryLog, "vantro.library")
} // namespace

LazyLibrary::LazyLibrary(const char* fileName)
    : m_fileName(fileName)
{
}

// Kept loaded for the life of the process, as a library the loader mapped at start-up would
// be: function pointers taken from it may still be held while statics are destroyed.
LazyLibrary::~LazyLibrary() = default;

bool LazyLibrary::open()
{
    m_handle = ::dlopen(m_fileName, RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr)
        qCWarning(lazyLibraryLog) << "cannot load" << m_fileName << ::dlerror();
    return m_handle != nullptr;
}

void* LazyLibrary::find(const char* symbol) const
{
    void* address = ::dlsym(m_handle, symbol);
    if (address == nullptr)
        qCWarning(lazyLibraryLog) << m_fileName << "has no" << symbol;
    return address;
}

} // namespace vantro
