#pragma once

#include <QWidget>

namespace vantro {

// An invisible, zero-size widget behind the permission repair dialog that gives the window
// holding it the sheet's look: no title bar (a frameless window with an empty title; the
// desktop's title bar would otherwise sit above the dialog's own edge) and a fixed 480 × 280
// client area. It applies this each time it lands in a window or is shown, never undoes it,
// and does nothing while it has no window of its own to act on.
class PermissionRepairWindowAttachment : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize contentSize { 480, 280 };

    explicit PermissionRepairWindowAttachment(QWidget* parent = nullptr);

    // Applies the settings to the window now, if there is one.
    void applyWindowSettings();

protected:
    bool event(QEvent* event) override;
};

} // namespace vantro
