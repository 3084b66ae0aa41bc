#pragma once

#include <QList>
#include <QtGlobal>

#include <optional>

struct xcb_connection_t;

namespace vantro {

// The keys the X server reports as down, asked in one round trip: those among `keycodes`, then
// every key bound to a modifier of `modifiers` (an X11 modifier mask), each once. Nothing when
// the server did not answer. Blocks for the answer: never on the main thread.
std::optional<QList<quint8>> x11KeysDown(
    xcb_connection_t* connection, const QList<quint8>& keycodes, quint16 modifiers);

} // namespace vantro
