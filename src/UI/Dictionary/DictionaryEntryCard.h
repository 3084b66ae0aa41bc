#pragma once

#include "Dictionary/VantroDictionaryEntry.h"
#include "UI/ThemedView.h"

#include <functional>

namespace vantro {

class DictionaryIconButton;

// One entry of the dictionary grid, 204 × 56: the wrong term, an arrow and the correct term
// in a 126-wide row (each term cut off with an ellipsis within its share), then the edit and
// delete buttons. An enabled entry sits on the raised colour at full opacity, a disabled one
// on the canvas at 55 %. Accessibility reads "wrong, correct".
class DictionaryEntryCard final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize designSize { 204, 56 };
    static constexpr QRectF termRow { 10, 16, 126, 24 };
    static constexpr qreal arrowSide = 16;
    static constexpr qreal termSpacing = 4;
    static constexpr qreal disabledOpacity = 0.55;

    DictionaryEntryCard(VantroDictionaryEntry entry, std::function<void()> edit, std::function<void()> remove,
        QWidget* parent = nullptr);

    const VantroDictionaryEntry& entry() const { return m_entry; }
    DictionaryIconButton* editButton() const { return m_edit; }
    DictionaryIconButton* deleteButton() const { return m_delete; }

    // The two terms as drawn: each cut to the width it is given.
    QString displayedWrong() const;
    QString displayedCorrect() const;
    // The widths the two terms are given out of what the arrow and spacing leave of the row.
    static std::pair<qreal, qreal> termWidths(qreal wrongWidth, qreal correctWidth);

    static QFont termFont();

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    VantroDictionaryEntry m_entry;
    std::function<void()> m_editAction;
    std::function<void()> m_deleteAction;
    DictionaryIconButton* m_edit = nullptr;
    DictionaryIconButton* m_delete = nullptr;
};

} // namespace vantro
