#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

namespace vantro {

// One form of the clipboard's content as its owner delivered it: the target name asked
// for (a MIME type or another X11 name such as UTF8_STRING), the property type and element
// size the owner answered with, and the bytes. Served back exactly as read, nothing converted.
struct ClipboardTarget {
    QByteArray name;
    QByteArray type;
    quint8 format = 8;
    QByteArray bytes;

    friend bool operator==(const ClipboardTarget&, const ClipboardTarget&) = default;
};

using ClipboardContents = QList<ClipboardTarget>;

// Whether the name belongs to the selection protocol itself rather than to the content.
bool isClipboardProtocolTarget(const QByteArray& name);

// The names under which plain text is offered: UTF-8 under each.
const QList<QByteArray>& plainTextTargetNames();

// `text` as plain text under every name of plainTextTargetNames(), in that order.
ClipboardContents plainTextTargets(const QString& text);

} // namespace vantro
