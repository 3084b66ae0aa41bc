#pragma once

#include "UI/ThemedView.h"

#include "UI/Controls/ThemedButton.h"

namespace vantro {

// The action button of the custom-provider settings: 42 high, radius 11, the title in medium 14
// with its apostrophes in the system font; primary is inverse text on the inverse surface,
// otherwise primary text on the raised colour with a thin border. Drawn at 38 % while disabled.
class CustomAISettingsButton : public ThemedButton {
    Q_OBJECT

public:
    CustomAISettingsButton(const QString& title, bool primary, int width, QWidget* parent = nullptr);
    void setPrimary(bool primary);
    bool isPrimary() const { return m_primary; }
    // How wide the title is on one line.
    qreal titleWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_primary;
};

} // namespace vantro
