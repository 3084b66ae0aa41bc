#include "UI/VantroNonactivatingPanel.h"

#include <QGuiApplication>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstring>

namespace vantro {

namespace {

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply
        = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

// Asks the window manager to show the mapped window on every desktop.
void makeSticky(QWidget* widget)
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr)
        return;
    xcb_connection_t* connection = x11->connection();
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = static_cast<xcb_window_t>(widget->winId());
    message.type = internAtom(connection, "_NET_WM_STATE");
    message.data.data32[0] = 1; // add
    message.data.data32[1] = internAtom(connection, "_NET_WM_STATE_STICKY");
    message.data.data32[3] = 2; // asked by a pager-like source: applied without questions
    xcb_send_event(connection, 0, screen->root,
        XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
}

} // namespace

VantroNonactivatingPanel::VantroNonactivatingPanel(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without a compositor the corners stay square: X11 then draws the window opaque.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(defaultSize);
}

void VantroNonactivatingPanel::setContent(std::unique_ptr<QWidget> content)
{
    // The old content may be the sender of the click that led here: retire it after the event.
    if (m_content != nullptr) {
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content.release();
    if (m_content != nullptr) {
        m_content->setParent(this);
        m_content->move(0, 0);
        m_content->show();
    }
}

void VantroNonactivatingPanel::setContentSize(QSize size)
{
    setFixedSize(size);
}

void VantroNonactivatingPanel::orderFrontRegardless()
{
    show();
    raise();
}

void VantroNonactivatingPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        makeSticky(this);
}

} // namespace vantro
