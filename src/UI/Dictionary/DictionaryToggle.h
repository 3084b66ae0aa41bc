#pragma once

#include "UI/Controls/ThemedButton.h"
#include <functional>

namespace vantro {

// An on/off switch, 52 × 28: a capsule (inverse surface when on, field-action colour when
// off) with a 22-point knob at its trailing end when on and its leading end when off. A click
// hands the negated value to `set`; the switch shows whatever setOn() gives it next.
// Accessibility reads the label and the value "1" or "0".
class DictionaryToggle final : public ThemedButton {
    Q_OBJECT

public:
    static constexpr QSize designSize { 52, 28 };

    DictionaryToggle(
        bool isOn, const QString& label, std::function<void(bool)> set, QWidget* parent = nullptr);

    bool isOn() const { return m_isOn; }
    void setOn(bool isOn);
    QString label() const { return accessibleName(); }
    void setLabel(const QString& label);

    QSize sizeHint() const override { return designSize; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_isOn;
    std::function<void(bool)> m_set;
};

} // namespace vantro
