#pragma once

#include "Dictionary/VantroDictionaryEntry.h"
#include "UI/ThemedView.h"

#include <functional>

namespace vantro {

class DictionaryActionButton;
class TextLabel;

// Asks before a card's entry is removed, 400 × 240: the question, what deleting means, the
// entry as "wrong  →  correct" on one line cut in the middle, and Cancel and Delete (the
// default action). Every control is disabled while the surface is busy.
class DictionaryDeleteConfirmation final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize designSize { 400, 240 };
    static constexpr int contentWidth = 336;
    static constexpr qreal cornerRadius = 16;

    DictionaryDeleteConfirmation(
        std::function<void()> cancel, std::function<void()> confirm, QWidget* parent = nullptr);

    void setEntry(const VantroDictionaryEntry& entry);
    const VantroDictionaryEntry& entry() const { return m_entry; }
    // The entry line in full, and as drawn within 336.
    QString entryText() const;
    QString displayedEntryText() const;

    TextLabel* title() const { return m_title; }
    TextLabel* explanation() const { return m_explanation; }
    QRect entryFrame() const { return m_entryFrame; }
    DictionaryActionButton* cancelButton() const { return m_cancel; }
    DictionaryActionButton* deleteButton() const { return m_delete; }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    void layOut();

    std::function<void()> m_cancelAction;
    std::function<void()> m_confirmAction;
    VantroDictionaryEntry m_entry;
    TextLabel* m_title = nullptr;
    TextLabel* m_explanation = nullptr;
    QRect m_entryFrame;
    DictionaryActionButton* m_cancel = nullptr;
    DictionaryActionButton* m_delete = nullptr;
};

} // namespace vantro
