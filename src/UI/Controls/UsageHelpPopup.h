#pragma once

#include <QWidget>
#include <functional>

namespace vantro {

// The popup holding the usage help view; tells its owner when it goes away, however it was
// closed.
class UsageHelpPopup final : public QWidget {
    Q_OBJECT

public:
    UsageHelpPopup(QWidget* anchor, std::function<void()> onHidden);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    std::function<void()> m_onHidden;
};

} // namespace vantro
