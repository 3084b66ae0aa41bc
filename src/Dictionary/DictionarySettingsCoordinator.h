#pragma once

#include "Dictionary/DictionaryEditorState.h"
#include "Dictionary/DictionarySettingsNotice.h"
#include "Dictionary/DictionarySettingsServicing.h"
#include "Dictionary/VantroDictionaryEntry.h"

#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace vantro {

class DictionaryFileRevealing;

// The model behind the dictionary surface: a working copy of the entries edited in memory,
// the add/edit dialog with its validation, the two-step delete from a card, and the four
// operations that reach the dictionary runtime (load, reload, save, reveal the file). Nothing
// reaches the file or the active dictionary until save(); cancel() throws the working copy
// away. Main thread only; every change of the published state emits changed().
//
// While an operation of the runtime runs (isBusy), a second one is refused, and so are
// cancel() and every editing operation: an edit made then would be overwritten by the
// operation's outcome without the user noticing, and a Cancel would close the surface a
// second time when a save completes.
class DictionarySettingsCoordinator final : public QObject {
    Q_OBJECT

public:
    // Adding is refused once the working copy holds this many entries.
    static constexpr qsizetype maximumEntryCount = 1000;

    DictionarySettingsCoordinator(std::shared_ptr<DictionarySettingsServicing> service,
        std::shared_ptr<DictionaryFileRevealing> fileRevealer, QObject* parent = nullptr);

    // --- published state ---
    const QList<VantroDictionaryEntry>& entries() const { return m_entries; }
    const std::optional<DictionaryEditorState>& editor() const { return m_editor; }
    std::optional<qsizetype> pendingCardDeletionIndex() const { return m_pendingCardDeletionIndex; }
    const std::optional<DictionarySettingsNotice>& notice() const { return m_notice; }
    bool isBusy() const { return m_isBusy; }
    // The list as last loaded or saved: what cancel() returns to.
    const QList<VantroDictionaryEntry>& persistedEntries() const { return m_persistedEntries; }

    // Written by the surface directly: closing the dialog without confirming, flipping its
    // enabled switch, dismissing a card's delete confirmation.
    void setEditor(std::optional<DictionaryEditorState> editor);
    void setPendingCardDeletionIndex(std::optional<qsizetype> index);

    // Called after a successful save and on cancel(); does nothing until installed.
    void setCloseHandler(std::function<void()> handler);
    const std::function<void()>& closeHandler() const { return m_closeHandler; }

    // --- operations of the runtime; never throw, failures become notices ---
    QCoro::Task<> load();
    QCoro::Task<> reload();
    QCoro::Task<> save();
    QCoro::Task<> openFile();

    // --- editing ---
    void cancel();
    void presentAddEditor();
    void presentEditEditor(qsizetype index);
    void updateEditorWrong(const QString& value);
    void updateEditorCorrect(const QString& value);
    void confirmEditor();
    void requestEditorDeletion();
    void confirmEditorDeletion();
    void requestCardDeletion(qsizetype index);
    void confirmCardDeletion();

Q_SIGNALS:
    void changed();

private:
    enum class Operation { load, reload, save, openFile };

    QCoro::Task<> run(Operation operation);
    void setBusy(bool busy);
    void apply(const VantroDictionaryDocument& document);
    std::optional<DictionaryEditorValidationError> validate(const DictionaryEditorState& editor) const;
    bool contains(qsizetype index) const { return index >= 0 && index < m_entries.size(); }

    QList<VantroDictionaryEntry> m_entries;
    std::optional<DictionaryEditorState> m_editor;
    std::optional<qsizetype> m_pendingCardDeletionIndex;
    std::optional<DictionarySettingsNotice> m_notice;
    bool m_isBusy = false;
    std::shared_ptr<DictionarySettingsServicing> m_service;
    std::shared_ptr<DictionaryFileRevealing> m_fileRevealer;
    QList<VantroDictionaryEntry> m_persistedEntries;
    std::function<void()> m_closeHandler;
};

} // namespace vantro
