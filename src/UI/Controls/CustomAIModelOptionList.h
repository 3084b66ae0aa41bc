#pragma once

#include <QWidget>

namespace vantro {

// The surface of the configuration sheet's model list: raised, radius 10, outlined, with a
// divider under every option.
class CustomAIModelOptionList final : public QWidget {
    Q_OBJECT

public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
