#pragma once

#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class FocusedScreenLocating;

// A borderless window of fixed size that floats above ordinary windows, takes the focus, is
// left out of the taskbar and moves when dragged by any part of its surface that is not a
// control. It hosts one content widget at a time. When the window manager closes it,
// onWillClose runs.
class FloatingWindow : public QWidget {
    Q_OBJECT

public:
    FloatingWindow(QSize size, const QString& objectName, QWidget* parent = nullptr);

    // Replaces the content (the previous one is retired); null empties the window.
    void setContent(std::unique_ptr<QWidget> content);
    QWidget* content() const { return m_content; }

    // Moves the window to the centre of the screen that holds the keyboard focus (the one
    // showing the active window of whichever application has it; the primary screen when none
    // does), within what the screen's panels leave free.
    void centreOnFocusedScreen();
    // Where the focused screen is found: the window manager's active window unless given (tests).
    void setScreenLocator(std::shared_ptr<const FocusedScreenLocating> screens);

    std::function<void()> onWillClose;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* m_content = nullptr;
    std::optional<QPoint> m_dragOffset;
    std::shared_ptr<const FocusedScreenLocating> m_screens;
};

} // namespace vantro
