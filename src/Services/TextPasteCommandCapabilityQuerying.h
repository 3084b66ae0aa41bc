#pragma once

#include <QList>
#include <QtGlobal>

namespace vantro {

// Whether any of the processes offers an enabled plain paste command (Control+V) in its
// menus right now.
class TextPasteCommandCapabilityQuerying {
public:
    virtual ~TextPasteCommandCapabilityQuerying() = default;
    virtual bool isPlainTextPasteCommandEnabled(const QList<qint32>& processIdentifiers) = 0;
};

} // namespace vantro
