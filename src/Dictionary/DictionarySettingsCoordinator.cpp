/*
 * Keeps two lists, the working copy and the last stored state, and moves data between them and the
 * service. Adding, editing and deleting change only the working copy and do nothing while an
 * operation runs. The asynchronous operations all go through run, which sets the busy flag, awaits
 * the service and turns the outcome into new lists, a revealed file or a notice. The editor and
 * the pending deletion refer to entries by index, so their indexes are checked against the list
 * before use.
 */
#include "Dictionary/DictionarySettingsCoordinator.h"

#include "Platform/FileManager/DictionaryFileRevealing.h"
#include "Support/CancellationError.h"
#include "Support/Unicode.h"

#include <QPointer>

namespace vantro {

DictionarySettingsCoordinator::DictionarySettingsCoordinator(
    std::shared_ptr<DictionarySettingsServicing> service,
    std::shared_ptr<DictionaryFileRevealing> fileRevealer, QObject* parent)
    : QObject(parent)
    , m_service(std::move(service))
    , m_fileRevealer(std::move(fileRevealer))
{
}

void DictionarySettingsCoordinator::setEditor(std::optional<DictionaryEditorState> editor)
{
    m_editor = std::move(editor);
    Q_EMIT changed();
}

void DictionarySettingsCoordinator::setPendingCardDeletionIndex(std::optional<qsizetype> index)
{
    m_pendingCardDeletionIndex = index;
    Q_EMIT changed();
}

void DictionarySettingsCoordinator::setCloseHandler(std::function<void()> handler)
{
    m_closeHandler = std::move(handler);
}

QCoro::Task<> DictionarySettingsCoordinator::load()
{
    return run(Operation::load);
}

QCoro::Task<> DictionarySettingsCoordinator::reload()
{
    return run(Operation::reload);
}

QCoro::Task<> DictionarySettingsCoordinator::save()
{
    return run(Operation::save);
}

QCoro::Task<> DictionarySettingsCoordinator::openFile()
{
    return run(Operation::openFile);
}

// Carries out the four public operations. QCoro tasks start at once, so the busy flag is set
// before the caller gets the task back, and a second call in the meantime ends without a notice.
QCoro::Task<> DictionarySettingsCoordinator::run(Operation operation)
{
    if (m_isBusy)
        co_return;
    setBusy(true);
    // The object may be destroyed while the coroutine is suspended. This pointer then turns null,
    // and it is tested after each co_await before a member is touched; the local service pointer
    // keeps the service alive meanwhile.
    QPointer<DictionarySettingsCoordinator> self(this);
    // The list as it was when the save started: what is written, and what the working copy
    // becomes once it succeeded.
    const QList<VantroDictionaryEntry> saving = m_entries;
    std::shared_ptr<DictionarySettingsServicing> service = m_service;
    try {
        switch (operation) {
        case Operation::load:
        case Operation::reload: {
            QCoro::Task<VantroDictionaryDocument> read
                = operation == Operation::load ? service->loadForEditing() : service->reload();
            const VantroDictionaryDocument document = co_await read;
            if (!self)
                co_return;
            apply(document);
            break;
        }
        case Operation::save: {
            QCoro::Task<VantroDictionaryDocument> write = service->save(saving);
            const VantroDictionaryDocument document = co_await write;
            if (!self)
                co_return;
            // Both lists take what the service returned, not the list that was sent, so a later
            // cancel() leads back to the stored state.
            m_persistedEntries = document.entries;
            m_entries = document.entries;
            m_notice.reset();
            // Busy is cleared first, so the close handler finds the object idle. After the handler
            // no member is touched, which matters if it destroys this object.
            setBusy(false);
            if (m_closeHandler)
                m_closeHandler();
            co_return;
        }
        case Operation::openFile: {
            QCoro::Task<QUrl> ensure = service->ensureFileExists();
            const QUrl location = co_await ensure;
            if (!self)
                co_return;
            if (m_fileRevealer)
                m_fileRevealer->reveal(location);
            break;
        }
        }
    } catch (const CancellationError&) {
        // Cancellation sets no notice and is passed on to the caller.
        if (self)
            setBusy(false);
        throw;
    } catch (...) {
        if (!self)
            co_return;
        // A failure of the service leaves both lists and the editor as they were, so unsaved edits
        // are kept and the operation can be tried again.
        switch (operation) {
        case Operation::load:
            m_notice = DictionarySettingsNotice::loadFailed();
            break;
        case Operation::reload:
            m_notice = DictionarySettingsNotice::reloadFailed();
            break;
        case Operation::save:
            m_notice = DictionarySettingsNotice::saveFailed();
            break;
        case Operation::openFile:
            m_notice = DictionarySettingsNotice::openFileFailed();
            break;
        }
    }
    // Its changed() also announces what apply or the notice assignments above altered, as those do
    // not emit.
    setBusy(false);
}

void DictionarySettingsCoordinator::setBusy(bool busy)
{
    m_isBusy = busy;
    Q_EMIT changed();
}

// The editor and the pending deletion may hold indexes into the old list, so they go with it.
// Skipped lines are not a failure: the readable entries are taken and the notice gives the count.
void DictionarySettingsCoordinator::apply(const VantroDictionaryDocument& document)
{
    m_entries = document.entries;
    m_persistedEntries = document.entries;
    m_editor.reset();
    m_pendingCardDeletionIndex.reset();
    if (document.skippedLineCount > 0)
        m_notice = DictionarySettingsNotice::partialReload(document.skippedLineCount);
    else
        m_notice.reset();
}

void DictionarySettingsCoordinator::cancel()
{
    if (m_isBusy)
        return;
    m_entries = m_persistedEntries;
    m_editor.reset();
    m_pendingCardDeletionIndex.reset();
    m_notice.reset();
    Q_EMIT changed();
    if (m_closeHandler)
        m_closeHandler();
}

void DictionarySettingsCoordinator::presentAddEditor()
{
    if (m_isBusy || m_entries.size() >= maximumEntryCount)
        return;
    m_editor = DictionaryEditorState {};
    Q_EMIT changed();
}

void DictionarySettingsCoordinator::presentEditEditor(qsizetype index)
{
    if (m_isBusy || !contains(index))
        return;
    const VantroDictionaryEntry& entry = m_entries.at(index);
    m_editor = DictionaryEditorState { DictionaryEditorState::Mode::edit(index), entry.wrong, entry.correct,
        entry.isEnabled, std::nullopt, false };
    Q_EMIT changed();
}

void DictionarySettingsCoordinator::updateEditorWrong(const QString& value)
{
    // Equality is canonical, so a value that differs only in how its characters are composed is
    // ignored. A real change clears the validation error, which was about the old text.
    if (m_isBusy || !m_editor || Unicode::canonicallyEqual(m_editor->wrong, value))
        return;
    m_editor->wrong = value;
    m_editor->validationError.reset();
    Q_EMIT changed();
}

void DictionarySettingsCoordinator::updateEditorCorrect(const QString& value)
{
    if (m_isBusy || !m_editor || Unicode::canonicallyEqual(m_editor->correct, value))
        return;
    m_editor->correct = value;
    m_editor->validationError.reset();
    Q_EMIT changed();
}

void DictionarySettingsCoordinator::confirmEditor()
{
    if (m_isBusy || !m_editor)
        return;
    if (const std::optional<DictionaryEditorValidationError> failure = validate(*m_editor)) {
        m_editor->validationError = failure;
        Q_EMIT changed();
        return;
    }
    VantroDictionaryEntry entry { m_editor->wrong, m_editor->correct, m_editor->isEnabled };
    // A new entry goes to the front, an edited one keeps its place. If the index of an edit is
    // outside the list, nothing is written, but the dialog still closes.
    if (m_editor->mode.isAdd()) {
        m_entries.prepend(std::move(entry));
    } else if (const qsizetype index = *m_editor->mode.index(); contains(index)) {
        m_entries[index] = std::move(entry);
    }
    m_editor.reset();
    Q_EMIT changed();
}

// Returns the first rule broken, in the order tested: with both fields empty the result is
// wrongEmpty.
std::optional<DictionaryEditorValidationError> DictionarySettingsCoordinator::validate(
    const DictionaryEditorState& editor) const
{
    if (editor.wrong.isEmpty())
        return DictionaryEditorValidationError::wrongEmpty;
    if (editor.correct.isEmpty())
        return DictionaryEditorValidationError::correctEmpty;
    if (Unicode::canonicallyEqual(editor.wrong, editor.correct))
        return DictionaryEditorValidationError::valuesEqual;
    if (Unicode::graphemeCount(editor.wrong) > VantroDictionaryEntry::maximumTermLength
        || Unicode::graphemeCount(editor.correct) > VantroDictionaryEntry::maximumTermLength)
        return DictionaryEditorValidationError::fieldTooLong;
    if (VantroDictionaryEntry::containsLineBreak(editor.wrong)
        || VantroDictionaryEntry::containsLineBreak(editor.correct))
        return DictionaryEditorValidationError::invalidLineBreak;
    // Without an index, as for a new entry, the empty optional differs from every position, so all
    // entries are compared. When entry 2 is edited, position 2 is left out, or its own unchanged
    // term would count as a duplicate.
    const std::optional<qsizetype> self = editor.mode.index();
    for (qsizetype index = 0; index < m_entries.size(); ++index) {
        if (index != self && Unicode::canonicallyEqual(m_entries.at(index).wrong, editor.wrong))
            return DictionaryEditorValidationError::duplicateWrong;
    }
    return std::nullopt;
}

void DictionarySettingsCoordinator::requestEditorDeletion()
{
    if (m_isBusy || !m_editor || !m_editor->mode.isEdit())
        return;
    // Only asks; the entry is removed by confirmEditorDeletion.
    m_editor->isDeleteConfirmationPresented = true;
    Q_EMIT changed();
}

void DictionarySettingsCoordinator::confirmEditorDeletion()
{
    if (m_isBusy || !m_editor || !m_editor->mode.isEdit())
        return;
    if (const qsizetype index = *m_editor->mode.index(); contains(index))
        m_entries.removeAt(index);
    m_editor.reset();
    Q_EMIT changed();
}

void DictionarySettingsCoordinator::requestCardDeletion(qsizetype index)
{
    if (m_isBusy || !contains(index))
        return;
    m_pendingCardDeletionIndex = index;
    Q_EMIT changed();
}

void DictionarySettingsCoordinator::confirmCardDeletion()
{
    if (m_isBusy || !m_pendingCardDeletionIndex)
        return;
    // The range is tested again because the list may have become shorter since the request.
    if (contains(*m_pendingCardDeletionIndex))
        m_entries.removeAt(*m_pendingCardDeletionIndex);
    m_pendingCardDeletionIndex.reset();
    Q_EMIT changed();
}

} // namespace vantro
