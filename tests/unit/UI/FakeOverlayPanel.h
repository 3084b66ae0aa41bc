#pragma once

#include "UI/OverlayPanel.h"

#include <QWidget>

#include <memory>

namespace vantro::test {

// A panel that records what its owner did: content, size, origin, ordering. The content is a
// real widget (offscreen), so tests can press its buttons.
class FakeOverlayPanel final : public OverlayPanel {
public:
    void setContent(std::unique_ptr<QWidget> content) override
    {
        ++contentChanges;
        if (m_content)
            m_content.release()->deleteLater();
        m_content = std::move(content);
    }
    QWidget* content() const override { return m_content.get(); }
    void setContentSize(QSize size) override { m_size = size; }
    QSize contentSize() const override { return m_size; }
    void setFrameOrigin(QPoint origin) override { m_origin = origin; }
    QPoint frameOrigin() const override { return m_origin; }
    bool isPanelVisible() const override { return m_visible; }
    void orderFrontRegardless() override
    {
        ++orderFrontCount;
        m_visible = true;
    }
    void orderOut() override
    {
        ++orderOutCount;
        m_visible = false;
    }

    int contentChanges = 0;
    int orderFrontCount = 0;
    int orderOutCount = 0;

private:
    std::unique_ptr<QWidget> m_content;
    QSize m_size;
    QPoint m_origin { -1, -1 };
    bool m_visible = false;
};

} // namespace vantro::test
