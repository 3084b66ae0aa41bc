#pragma once

#include <QUuid>
#include <QtGlobal>

namespace vantro {

// A stored text target as the capture component hands it out: the key of its stored entry
// and the application process it was captured in. Mirrors the engine's DictationTarget.
struct CapturedTarget {
    QUuid id;
    qint32 processIdentifier = 0;

    friend bool operator==(const CapturedTarget&, const CapturedTarget&) = default;
};

} // namespace vantro
