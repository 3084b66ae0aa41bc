#pragma once

#include <QCoro/QCoroTask>

#include <functional>

namespace vantro {

// A settings surface the ready screen can show in place of the status centre (the custom AI
// providers, the correction dictionary): what the runtime does when it shows or leaves it, and
// how it learns that the surface closed itself. Main thread.
class ProductSettingsSurface {
public:
    virtual ~ProductSettingsSurface() = default;

    // Shown: start loading what the surface edits.
    virtual QCoro::Task<> beginEditing() = 0;
    // Left: cancel a load in progress and close.
    virtual void dismiss() = 0;
    // Called when the surface closes itself (after a save or a cancel).
    virtual void setCloseHandler(std::function<void()> handler) = 0;
};

} // namespace vantro
