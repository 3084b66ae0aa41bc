#pragma once

#include "Domain/DictationMode.h"
#include "UI/ThemedView.h"

#include "UI/Controls/ThemedButton.h"
#include <functional>

namespace vantro {

class ModePickerOption;

// The two-segment switch between smart ("智能整理" / "Formatted") and verbatim ("逐字记录" /
// "Verbatim") dictation. It stores nothing: it shows the mode its caller's binding holds and, on
// every tap (also on the selected option), first writes the tapped mode through the binding and
// then calls onChange with it. The caller calls refresh() when its value changes elsewhere.
// 180 × 36 with 87 × 30 options; a disabled picker ignores taps.
class VantroModePicker : public ThemedView {
    Q_OBJECT

public:
    struct Binding {
        std::function<DictationMode()> get;
        std::function<void(DictationMode)> set;
    };

    static constexpr QSize pickerSize { 180, 36 };
    static constexpr int inset = 3;
    static constexpr QSize optionSize { 87, 30 };

    VantroModePicker(
        Binding selection, std::function<void(DictationMode)> onChange, QWidget* parent = nullptr);

    DictationMode selection() const { return m_selection.get(); }
    ModePickerOption* option(DictationMode mode) const;

    // Shows the caller's current value again.
    void refresh();

    static QString title(DictationMode mode, VantroLanguage language);

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void tap(DictationMode mode);

    Binding m_selection;
    std::function<void(DictationMode)> m_onChange;
    ModePickerOption* m_smart;
    ModePickerOption* m_verbatim;
};

// One option of the picker: a plain button whose pill is filled while its mode is selected.
// Accessibility sees a checkable button that is checked while selected; a tap never flips that
// state by itself, only the caller's value does.
class ModePickerOption : public ThemedButton {
    Q_OBJECT

public:
    ModePickerOption(DictationMode mode, QWidget* parent);

    DictationMode mode() const { return m_mode; }
    bool isSelected() const { return isChecked(); }

protected:
    void nextCheckState() override { }
    void paintEvent(QPaintEvent* event) override;

private:
    DictationMode m_mode;
};

} // namespace vantro
