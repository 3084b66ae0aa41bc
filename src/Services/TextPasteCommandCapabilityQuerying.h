#pragma once

#include <QList>
#include <QtGlobal>

#include <chrono>

namespace vantro {

// Whether any of the processes offers an enabled plain paste command (Control+V) in its
// menus right now; answered within `budget` (what was not read in time offers nothing).
class TextPasteCommandCapabilityQuerying {
public:
    virtual ~TextPasteCommandCapabilityQuerying() = default;
    virtual bool isPlainTextPasteCommandEnabled(
        const QList<qint32>& processIdentifiers, std::chrono::milliseconds budget)
        = 0;
};

} // namespace vantro
