#pragma once

#include "UI/ThemedView.h"

namespace vantro {

class DictionaryActionButton;
class DictionaryEditorField;
class DictionarySettingsCoordinator;
class DictionaryToggle;
class TextLabel;

// The add/edit dialog of the dictionary surface, 640 × 280, drawn from the coordinator's
// editor state: the title, the enabled switch, the two term fields with an arrow between
// them, the inline validation message, Delete (edit mode only; a second press confirms) and
// Cancel and Save. Save is disabled while a validation message shows. Every control is
// disabled while the coordinator is busy. refresh() shows the coordinator's state again.
class DictionaryEntryEditorDialog final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize designSize { 640, 280 };
    static constexpr qreal cornerRadius = 16;

    explicit DictionaryEntryEditorDialog(
        DictionarySettingsCoordinator& coordinator, QWidget* parent = nullptr);

    void refresh();
    // Puts the focus into the wrong-term field, as when the dialog opens.
    void focusWrongField();

    TextLabel* title() const { return m_title; }
    DictionaryToggle* toggle() const { return m_toggle; }
    TextLabel* wrongLabel() const { return m_wrongLabel; }
    TextLabel* correctLabel() const { return m_correctLabel; }
    DictionaryEditorField* wrongField() const { return m_wrong; }
    DictionaryEditorField* correctField() const { return m_correct; }
    TextLabel* errorLabel() const { return m_error; }
    DictionaryActionButton* deleteButton() const { return m_delete; }
    DictionaryActionButton* cancelButton() const { return m_cancel; }
    DictionaryActionButton* saveButton() const { return m_save; }

protected:
    void applyTexts() override;
    void paintEvent(QPaintEvent* event) override;

private:
    DictionarySettingsCoordinator& m_coordinator;
    TextLabel* m_title = nullptr;
    DictionaryToggle* m_toggle = nullptr;
    TextLabel* m_wrongLabel = nullptr;
    TextLabel* m_correctLabel = nullptr;
    DictionaryEditorField* m_wrong = nullptr;
    DictionaryEditorField* m_correct = nullptr;
    TextLabel* m_error = nullptr;
    DictionaryActionButton* m_delete = nullptr;
    DictionaryActionButton* m_cancel = nullptr;
    DictionaryActionButton* m_save = nullptr;
};

} // namespace vantro
