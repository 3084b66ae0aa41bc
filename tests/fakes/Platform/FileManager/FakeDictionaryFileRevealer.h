#pragma once

#include "Platform/FileManager/DictionaryFileRevealing.h"

#include <QList>

namespace vantro {

// Remembers every file it was asked to reveal, in order, and shows nothing.
class FakeDictionaryFileRevealer final : public DictionaryFileRevealing {
public:
    void reveal(const QUrl& fileURL) override { revealed.append(fileURL); }

    QList<QUrl> revealed;
};

} // namespace vantro
