#pragma once

#include "Dictionary/VantroDictionaryEntry.h"
#include "UI/ThemedView.h"

#include <functional>
#include <optional>

class QScrollArea;

namespace vantro {

class DictionaryActionButton;
class DictionaryBusyIndicator;
class DictionaryDeleteConfirmation;
class DictionaryEmptyState;
class DictionaryEntryCard;
class DictionaryEntryEditorDialog;
class DictionaryIconButton;
class DictionaryNoticeBar;
class DictionarySettingsCoordinator;
class TextLabel;

// The full-window dictionary screen, 720 × 560, drawn from its coordinator and redrawn on
// every change: the header (title, subtitle, Reload and Open Dictionary File), the grid of
// entry cards or the empty state, the notice bar, Add, Cancel and Save, and, above them,
// the busy layer, the entry editor and the card delete confirmation.
//
// Keys: Escape closes the topmost open layer — the delete confirmation, else the editor —
// and with neither open leaves through Cancel; Return is the default action of the open
// dialog (the editor's Save, the confirmation's Delete); Ctrl+S saves when no dialog is open.
// Tab stays within an open dialog. While the coordinator is busy every key is ignored and every control that
// edits, saves or leaves is disabled, so nothing the user typed can be dropped.
class DictionarySettingsView final : public ThemedView {
    Q_OBJECT

public:
    static constexpr QSize designSize { 720, 560 };
    static constexpr qreal cornerRadius = 16;

    // `close`, when given, is where a successful save and Cancel lead while this view exists
    // (it replaces the coordinator's close handler until the view goes away).
    DictionarySettingsView(DictionarySettingsCoordinator& coordinator, std::function<void()> close = {},
        QWidget* parent = nullptr);
    ~DictionarySettingsView() override;

    DictionarySettingsCoordinator& coordinator() const { return m_coordinator; }
    // The entry whose delete confirmation shows: the pending index when it lies inside the list.
    std::optional<VantroDictionaryEntry> pendingCardDeletionEntry() const;

    TextLabel* title() const { return m_title; }
    TextLabel* subtitle() const { return m_subtitle; }
    DictionaryIconButton* reloadButton() const { return m_reload; }
    DictionaryIconButton* openFileButton() const { return m_openFile; }
    QScrollArea* grid() const { return m_grid; }
    QList<DictionaryEntryCard*> cards() const { return m_cards; }
    DictionaryEmptyState* emptyState() const { return m_empty; }
    DictionaryNoticeBar* noticeBar() const { return m_notice; }
    DictionaryActionButton* addButton() const { return m_add; }
    DictionaryActionButton* cancelButton() const { return m_cancel; }
    DictionaryActionButton* saveButton() const { return m_save; }
    QWidget* busyLayer() const { return m_busyLayer; }
    DictionaryBusyIndicator* busyIndicator() const { return m_busyIndicator; }
    QWidget* editorLayer() const { return m_editorLayer; }
    DictionaryEntryEditorDialog* editor() const { return m_editor; }
    QWidget* deletionLayer() const { return m_deletionLayer; }
    DictionaryDeleteConfirmation* deleteConfirmation() const { return m_confirmation; }

protected:
    void applyTexts() override;
    void applyAppearance() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader();
    void buildGrid();
    void buildFooter();
    void buildLayers();
    void refresh();
    void rebuildCards();
    void placeGrid();
    void escape();
    void confirmDefault();
    void startSave();

    DictionarySettingsCoordinator& m_coordinator;
    std::function<void()> m_previousCloseHandler;
    bool m_ownsCloseHandler = false;
    QList<VantroDictionaryEntry> m_shownEntries;
    bool m_editorWasOpen = false;
    bool m_confirmationWasOpen = false;

    TextLabel* m_title = nullptr;
    TextLabel* m_subtitle = nullptr;
    DictionaryIconButton* m_reload = nullptr;
    DictionaryIconButton* m_openFile = nullptr;
    QScrollArea* m_grid = nullptr;
    QWidget* m_gridContent = nullptr;
    QList<DictionaryEntryCard*> m_cards;
    DictionaryEmptyState* m_empty = nullptr;
    DictionaryActionButton* m_add = nullptr;
    DictionaryActionButton* m_cancel = nullptr;
    DictionaryActionButton* m_save = nullptr;
    DictionaryNoticeBar* m_notice = nullptr;
    QWidget* m_busyLayer = nullptr;
    DictionaryBusyIndicator* m_busyIndicator = nullptr;
    QWidget* m_editorLayer = nullptr;
    DictionaryEntryEditorDialog* m_editor = nullptr;
    QWidget* m_deletionLayer = nullptr;
    DictionaryDeleteConfirmation* m_confirmation = nullptr;
};

} // namespace vantro
