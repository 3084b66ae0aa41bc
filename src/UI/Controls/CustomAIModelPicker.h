#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The configuration sheet's model field: the current model's name on the field surface, with a
// chevron when there is a choice. A button only when there is a choice.
class CustomAIModelPicker final : public ThemedButton {
    Q_OBJECT

public:
    CustomAIModelPicker(bool selectable, int width, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const bool m_selectable;
};

} // namespace vantro
