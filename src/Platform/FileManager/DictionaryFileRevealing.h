#pragma once

#include <QUrl>

namespace vantro {

// Shows one file in the desktop's file manager, selected. Fire and forget: the file manager
// opens on its own time, and a failure to reach it is handled by the implementation.
class DictionaryFileRevealing {
public:
    virtual ~DictionaryFileRevealing() = default;

    virtual void reveal(const QUrl& fileURL) = 0;
};

} // namespace vantro
