#pragma once

#include <QPoint>
#include <QWidget>

#include <memory>
#include <optional>

namespace vantro {

// The borderless 480 × 280 window of the consent view: transparent around the view's rounded
// card, above ordinary windows, left out of the taskbar, able to take the keyboard focus, and
// moved by dragging its background.
class DiagnosticReportWindow final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize windowSize { 480, 280 };

    explicit DiagnosticReportWindow(QWidget* parent = nullptr);

    // Replaces the content (the previous one is retired after the event in flight).
    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const { return m_content; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_content = nullptr;
    std::optional<QPoint> m_dragOffset;
};

} // namespace vantro
