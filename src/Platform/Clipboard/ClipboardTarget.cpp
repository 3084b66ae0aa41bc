#include "Platform/Clipboard/ClipboardTarget.h"

namespace vantro {

bool isClipboardProtocolTarget(const QByteArray& name)
{
    static const QList<QByteArray> protocol { "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE",
        "INSERT_SELECTION", "INSERT_PROPERTY", "INCR" };
    return name.isEmpty() || protocol.contains(name);
}

} // namespace vantro
