#pragma once

#include "UI/ThemedView.h"

namespace vantro {

class TextLabel;

// What the dictionary surface shows without entries, 632 × 190: the empty-book glyph, the
// title and a hint pointing at Add, centred; read by accessibility as one element.
class DictionaryEmptyState final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize designSize { 632, 190 };
    static constexpr int hintWidth = 440;

    explicit DictionaryEmptyState(QWidget* parent = nullptr);

    TextLabel* title() const { return m_title; }
    const QString& hint() const { return m_hint; }
    // The hint's lines are centred in this frame, 440 wide.
    QRect hintFrame() const { return m_hintFrame; }
    QRect glyphFrame() const { return m_glyphFrame; }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut();

    TextLabel* m_title = nullptr;
    QString m_hint;
    QRect m_hintFrame;
    QRect m_glyphFrame;
};

} // namespace vantro
