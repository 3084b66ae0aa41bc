#pragma once

#include <mutex>

namespace vantro {

// A shared library that only a few features use (an update, a payment), loaded the first time
// one of them runs rather than by the dynamic loader at start-up: a process that never needs
// it never maps it, nor the libraries it depends on, and the first window does not wait for
// them. The features still include the library's headers and call it through a table of
// function pointers bound here.
//
// Each table is bound once, under a lock, and read-only afterwards: safe from any thread. A
// library that cannot be loaded, or that lacks one of the functions, leaves its table
// unusable, and the feature fails the way it fails on a refused input.
class LazyLibrary {
public:
    // `fileName`: the library's run-time name (its soname, e.g. "libarchive.so.13").
    explicit LazyLibrary(const char* fileName);
    ~LazyLibrary();
    LazyLibrary(const LazyLibrary&) = delete;
    LazyLibrary& operator=(const LazyLibrary&) = delete;

    // Loads the library the first time and binds the table with `bindAll(*this)`, which calls
    // bind() for every function; later calls do nothing. Whether the table is usable.
    template <typename BindAll> bool load(BindAll&& bindAll)
    {
        std::call_once(m_once, [&] {
            if (open())
                bindAll(*this);
        });
        return m_handle != nullptr && m_complete;
    }

    // Points `target` at the function `symbol`; one that is missing makes the table unusable.
    template <typename Function> void bind(Function*& target, const char* symbol)
    {
        target = reinterpret_cast<Function*>(find(symbol));
        if (target == nullptr)
            m_complete = false;
    }

private:
    bool open();
    void* find(const char* symbol) const;

    const char* const m_fileName;
    std::once_flag m_once;
    void* m_handle = nullptr;
    bool m_complete = true;
};

// The one table of type `Table` for the process, bound from the library `fileName` on the first
// call by `bindAll(library, table)`; nullptr when the library or one of its functions is
// missing. Each table type keeps its own library.
template <typename Table, typename BindAll>
const Table* lazyFunctionTable(const char* fileName, BindAll&& bindAll)
{
    static Table table;
    static LazyLibrary library(fileName);
    const bool usable = library.load([&](LazyLibrary& lib) { bindAll(lib, table); });
    return usable ? &table : nullptr;
}

// Binds the member of `table` named after the function to the function of that name.
#define VANTRO_BIND_FUNCTION(library, table, function) (library).bind((table).function, #function)

} // namespace vantro
