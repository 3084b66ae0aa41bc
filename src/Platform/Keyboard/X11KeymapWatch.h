#pragma once

#include "Platform/Keyboard/XkbKeyboardLayout.h"

#include <QByteArray>

#include <memory>

struct xcb_connection_t;

namespace vantro {

// The X server's keymap, read once and kept until the server announces that it changed.
//
// Reading the keymap costs a dozen requests and a compile; the keymap changes only when
// someone runs setxkbmap or xmodmap, plugs in another keyboard or switches the layout
// list. A connection of its own listens for exactly those announcements (XKB's new
// keyboard and map notifications and the core MappingNotify) and is read whenever the
// keymap is asked for, after one round trip on it: every change the server made before the
// question has been announced by the answer, so a paste that follows a change sees the new
// keymap however the server's writes to its clients were ordered. One thread at a time (the
// paste poster's worker): its reads wait for the server.
class X11KeymapWatch {
public:
    // Watches the display named by DISPLAY.
    X11KeymapWatch();
    explicit X11KeymapWatch(QByteArray display);
    ~X11KeymapWatch();
    X11KeymapWatch(const X11KeymapWatch&) = delete;
    X11KeymapWatch& operator=(const X11KeymapWatch&) = delete;

    // The keymap the server uses now; nothing without the server or its XKB extension.
    // Valid until the next call.
    const XkbKeyboardLayout* current();

    // How many times the keymap has been read from the server.
    int reads() const { return m_reads; }

private:
    bool connect();
    // Consumes what the server has sent; true when it announced a keymap change.
    bool changeAnnounced();

    QByteArray m_display;
    xcb_connection_t* m_connection = nullptr;
    quint8 m_xkbEventBase = 0;
    std::unique_ptr<XkbKeyboardLayout> m_layout;
    int m_reads = 0;
};

} // namespace vantro
