#pragma once

#include "UI/OverlayPanel.h"

#include <QMargins>
#include <QWidget>

namespace vantro {

// The top-level window behind the HUD and the retry prompt: frameless, translucent, above
// other windows, on every desktop, and never given the keyboard focus, so the text field the
// user works in keeps it while the panel is shown, hidden or clicked. Clicks still reach its
// content: X11 delivers pointer events to windows that refuse the focus.
class VantroNonactivatingPanel final : public QWidget, public OverlayPanel {
    Q_OBJECT

public:
    static constexpr QSize defaultSize { 360, 80 };
    // Room around the content for the shadow the panel paints under it: the window is this much
    // larger than its content, and the frame origin is the content's.
    static constexpr QMargins shadowMargins { 14, 8, 14, 20 };
    // The corner radius of the surfaces it hosts (the HUD card, the retry prompt).
    static constexpr qreal surfaceRadius = 18;

    explicit VantroNonactivatingPanel(QWidget* parent = nullptr);

    void setContent(std::unique_ptr<QWidget> content) override;
    QWidget* content() const override { return m_content; }
    void setContentSize(QSize size) override;
    QSize contentSize() const override { return size().shrunkBy(shadowMargins); }
    void setFrameOrigin(QPoint origin) override
    {
        move(origin - QPoint(shadowMargins.left(), shadowMargins.top()));
    }
    QPoint frameOrigin() const override { return pos() + QPoint(shadowMargins.left(), shadowMargins.top()); }
    bool isPanelVisible() const override { return isVisible(); }
    void orderFrontRegardless() override;
    void orderOut() override { hide(); }

protected:
    // A soft shadow under the content's rounded surface, as a floating panel casts.
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

} // namespace vantro
