#pragma once

#include "UI/Controls/ThemedButton.h"
#include <functional>

namespace vantro {

// A 16-point square checkbox with a caption, bound to a boolean held by the caller. A click
// anywhere in its row (box, caption or the empty room beside them) writes the negation of the
// caller's current value; there is no other notification. Accessibility reads the caption as the
// label and "已同意" / "未同意" ("Agreed" / "Not agreed") as the value.
class VantroCheckbox : public ThemedButton {
    Q_OBJECT

public:
    struct Binding {
        std::function<bool()> get;
        std::function<void(bool)> set;
    };

    static constexpr int boxSide = 16;
    static constexpr int spacing = 8;
    static constexpr int minimumRowHeight = 32;
    static constexpr qreal boxRadius = 4;

    VantroCheckbox(Binding isOn, const QString& title, QWidget* parent = nullptr);

    bool isOn() const { return m_isOn.get(); }
    QString title() const { return text(); }
    QRectF boxRect() const;

    // Shows the caller's current value again (after it changed elsewhere).
    void refresh();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void nextCheckState() override { }
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyAccessibleValue();

    Binding m_isOn;
};

} // namespace vantro
