#pragma once

#include "UI/VantroWindowFrameEnforcer.h"

#include <QPointer>
#include <QWidget>

namespace vantro {

// An invisible, zero-size widget placed behind the main window's content. When it lands in a
// window it gives that window an enforcer (VantroWindowFrameEnforcer); if it later moves to
// another window the same enforcer follows it and treats that window as new.
class VantroWindowAttachment : public QWidget {
    Q_OBJECT

public:
    explicit VantroWindowAttachment(QWidget* parent = nullptr);

    VantroWindowFrameEnforcer* enforcer() const { return m_enforcer; }
    QWidget* attachedWindow() const { return m_attachedWindow; }

protected:
    bool event(QEvent* event) override;

private:
    void attachToCurrentWindow();

    QPointer<VantroWindowFrameEnforcer> m_enforcer;
    QPointer<QWidget> m_attachedWindow;
};

} // namespace vantro
