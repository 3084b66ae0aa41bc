/*
 * Holds the fixed lists of target names and builds a plain text offer from them, the same UTF-8
 * bytes under each name.
 */
#include "Platform/Clipboard/ClipboardTarget.h"

namespace vantro {

bool isClipboardProtocolTarget(const QByteArray& name)
{
    static const QList<QByteArray> protocol { "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE",
        "INSERT_SELECTION", "INSERT_PROPERTY", "INCR" };
    // An empty name counts as protocol too, so it is never taken for content.
    return name.isEmpty() || protocol.contains(name);
}

const QList<QByteArray>& plainTextTargetNames()
{
    static const QList<QByteArray> names { "UTF8_STRING", "text/plain;charset=utf-8", "text/plain" };
    return names;
}

ClipboardContents plainTextTargets(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    ClipboardContents targets;
    for (const QByteArray& name : plainTextTargetNames())
        targets.append({ name, name, 8, utf8 });
    return targets;
}

} // namespace vantro
