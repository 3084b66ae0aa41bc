#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace vantro {

// One item of a pasteboard: each of its types (a MIME type or another X11 target name) with
// the type's bytes, in the order the owner offers them.
struct PasteboardItem {
    QList<std::pair<QString, QByteArray>> values;

    friend bool operator==(const PasteboardItem&, const PasteboardItem&) = default;
};

} // namespace vantro
