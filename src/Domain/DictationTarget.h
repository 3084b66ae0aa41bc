#pragma once

#include <QUuid>
#include <QtGlobal>

namespace vantro {

// A text field captured by the target handler; the engine only stores it and hands it back.
struct DictationTarget {
    QUuid id;
    qint32 processIdentifier = 0;

    friend bool operator==(const DictationTarget&, const DictationTarget&) = default;
};

} // namespace vantro
