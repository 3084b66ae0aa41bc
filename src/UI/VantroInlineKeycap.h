#pragma once

#include "UI/ThemedView.h"

namespace vantro {

// A small flat key chip used inline in text rows: the caption at 14 in secondaryText on raised
// at 78 %, 28 high, at least 36 wide (caption plus 9 on each side), following the appearance.
// Accessibility reads "快捷键 <label>" or "Shortcut <label>".
class VantroInlineKeycap : public ThemedView {
    Q_OBJECT

public:
    static constexpr qreal horizontalInset = 9;
    static constexpr int minimumWidth = 36;
    static constexpr int chipHeight = 28;
    static constexpr qreal cornerRadius = 7;

    explicit VantroInlineKeycap(const QString& label, QWidget* parent = nullptr);

    const QString& label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
};

} // namespace vantro
