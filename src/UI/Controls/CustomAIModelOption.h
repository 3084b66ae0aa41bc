#pragma once

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// One option of the configuration sheet's model list; the list draws the surface, the dividers
// and the outline. The option the keyboard is on wears a rounded wash of the accent, the current
// one a checkmark.
class CustomAIModelOption final : public ThemedButton {
    Q_OBJECT

public:
    CustomAIModelOption(const QString& name, bool current, int width, QWidget* parent);

    bool isCurrent() const { return m_current; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const bool m_current;
};

} // namespace vantro
