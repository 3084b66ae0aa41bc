#include "UI/VantroNonactivatingPanel.h"
#include "UI/HostedContent.h"

namespace vantro {

// The window manager never manages the panel (X11BypassWindowManagerHint: override-redirect), so
// it can neither focus nor activate it, whatever its focus model: a click on the panel leaves the
// input focus and the active window with the user's application. An unmanaged window is also on
// every desktop, and stays above the managed windows once raised.
VantroNonactivatingPanel::VantroNonactivatingPanel(QWidget* parent)
    : QWidget(parent,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Without a compositor the corners stay square: X11 then draws the window opaque.
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    resize(defaultSize);
}

void VantroNonactivatingPanel::setContent(std::unique_ptr<QWidget> content)
{
    m_content = replaceHostedContent(this, m_content, std::move(content));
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

} // namespace vantro
