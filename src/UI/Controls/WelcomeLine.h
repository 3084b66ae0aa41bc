#pragma once

#include "UI/ThemedView.h"

namespace vantro {

// The sign-in screen's welcome line: in Chinese "欢迎使用 " followed by "Vantro" in the warm
// accent, in English "Welcome to Vantro" in one colour; at its natural width, never wrapped.
class WelcomeLine final : public ThemedView {
    Q_OBJECT

public:
    explicit WelcomeLine(QWidget* parent);

    // Sizes and places the line for the current language.
    void refit();

protected:
    void applyTexts() override { refit(); }
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vantro
