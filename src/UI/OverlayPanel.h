#pragma once

#include <QPoint>
#include <QSize>

#include <memory>

class QWidget;

namespace vantro {

// A floating panel that never takes the keyboard focus: the HUD and the retry prompt. The
// owner puts one content widget into it, places it and orders it in and out; the panel is
// never closed, only emptied.
class OverlayPanel {
public:
    virtual ~OverlayPanel() = default;

    // Replaces the content (the previous one is destroyed); null empties the panel.
    virtual void setContent(std::unique_ptr<QWidget> content) = 0;
    virtual QWidget* content() const = 0;

    virtual void setContentSize(QSize size) = 0;
    virtual void setFrameOrigin(QPoint origin) = 0;
    virtual QPoint frameOrigin() const = 0;
    virtual QSize contentSize() const = 0;

    virtual bool isPanelVisible() const = 0;
    // Shows the panel on top of every window without activating the application.
    virtual void orderFrontRegardless() = 0;
    virtual void orderOut() = 0;
};

} // namespace vantro
