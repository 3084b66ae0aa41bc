#pragma once

#include "UI/OverlayPanel.h"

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

    explicit VantroNonactivatingPanel(QWidget* parent = nullptr);

    void setContent(std::unique_ptr<QWidget> content) override;
    QWidget* content() const override { return m_content; }
    void setContentSize(QSize size) override;
    QSize contentSize() const override { return size(); }
    void setFrameOrigin(QPoint origin) override { move(origin); }
    QPoint frameOrigin() const override { return pos(); }
    bool isPanelVisible() const override { return isVisible(); }
    void orderFrontRegardless() override;
    void orderOut() override { hide(); }

private:
    QWidget* m_content = nullptr;
};

} // namespace vantro
