#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// The borderless 480 × 300 window that keeps a text that could not be written. Unlike the HUD
// it takes the focus (the user must be able to select and copy), stays above ordinary windows,
// is left out of the taskbar and moves when dragged by any part of its surface that is not a
// control. When it is closed by the window manager, onWillClose runs.
class ResultFallbackWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize windowSize { 480, 300 };

    explicit ResultFallbackWindow(QWidget* parent = nullptr);

    // Replaces the content (the previous one is retired); null empties the window.
    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const { return m_content; }

    std::function<void()> onWillClose;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* m_content = nullptr;
    std::optional<QPoint> m_dragOffset;
};

} // namespace vantro
