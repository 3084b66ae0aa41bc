#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <optional>

class QWidget;

namespace vantro {

// Keeps one main window on its contract (VantroWindowConfigurator). It watches the window's
// events (resize, state change, show, palette, appearance, repaint requests) and answers any burst of them with
// at most one queued pass on the event loop:
// - the first pass on a window always applies the contract and raises and activates the window;
// - every later pass tests the contract and re-applies it only when the window has drifted; a
//   maximised or full-screen window also returns to where it was before, while a window the user
//   moved keeps its new place.
// The enforcer is a child of the window it watches, so it lives as long as that window.
class VantroWindowFrameEnforcer : public QObject {
    Q_OBJECT

public:
    explicit VantroWindowFrameEnforcer(QWidget* window);

    // The enforcer watching this window, if any.
    static VantroWindowFrameEnforcer* retained(const QWidget* window);

    QWidget* window() const { return m_window; }
    bool enforcementScheduled() const { return m_enforcementScheduled; }
    bool configuredAtLeastOnce() const { return m_configuredAtLeastOnce; }

    // The same window only schedules a pass; another window is watched from now on as a new one.
    void attach(QWidget* window);

Q_SIGNALS:
    // After each pass: whether it applied the contract and whether it was a window's first.
    void passFinished(bool applied, bool firstPass);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QWidget* window);
    void scheduleEnforcement();
    void enforceNow();

    QPointer<QWidget> m_window;
    bool m_enforcementScheduled = false;
    bool m_configuredAtLeastOnce = false;
    // Where the window stood after the last pass, to return to after a maximise or full screen.
    std::optional<QPoint> m_lastPosition;
};

} // namespace vantro
