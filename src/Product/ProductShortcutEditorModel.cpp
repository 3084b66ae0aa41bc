/*
 * Carries a recorded shortcut from key press to the shortcut in force. A capture sets the
 * candidate, save() hands it to the update operation, and success makes it the current one, while
 * a failure leaves the candidate in place under a state that says why. Changes after construction
 * go through the private setters, which assign first and signal second, so a directly connected
 * slot reads the new value.
 */
#include "Product/ProductShortcutEditorModel.h"

namespace vantro {

ProductShortcutEditorModel::ProductShortcutEditorModel(ProductShortcut current, QObject* parent)
    : QObject(parent)
    , m_current(std::move(current))
{
}

const ProductShortcut& ProductShortcutEditorModel::displayedShortcut() const
{
    // The reference points into the model, so copy it before a call that replaces the candidate or
    // the current shortcut.
    return m_candidate ? *m_candidate : m_current;
}

// A candidate alone is not enough: after capture() of the right Option key there is one, yet the
// state is unsupported and saving stays off.
bool ProductShortcutEditorModel::canSave() const
{
    return (m_state == ProductShortcutEditorState::captured
               || m_state == ProductShortcutEditorState::saveFailed)
        && m_candidate.has_value();
}

void ProductShortcutEditorModel::beginCapture()
{
    setCandidate(std::nullopt);
    setInvalidCandidateDisplayName(std::nullopt);
    setInvalidMessage(std::nullopt);
    setState(ProductShortcutEditorState::waiting);
}

void ProductShortcutEditorModel::cancelCapture()
{
    setCandidate(std::nullopt);
    setInvalidCandidateDisplayName(std::nullopt);
    setInvalidMessage(std::nullopt);
    setState(ProductShortcutEditorState::current);
}

void ProductShortcutEditorModel::capture(const ProductShortcut& shortcut)
{
    setCandidate(shortcut);
    setInvalidCandidateDisplayName(std::nullopt);
    setInvalidMessage(std::nullopt);
    setState(shortcut.key().kind() == ProductShortcut::Key::Kind::rightOption
            ? ProductShortcutEditorState::unsupported
            : ProductShortcutEditorState::captured);
}

void ProductShortcutEditorModel::rejectCandidate(
    const QString& displayName, const std::optional<QString>& message)
{
    setCandidate(std::nullopt);
    setInvalidCandidateDisplayName(displayName);
    setInvalidMessage(message);
    setState(ProductShortcutEditorState::unavailable);
}

bool ProductShortcutEditorModel::save(const UpdateOperation& update)
{
    if (!canSave())
        return false;
    // A copy, because setCandidate(std::nullopt) below destroys the stored one.
    const ProductShortcut candidate = *m_candidate;
    const ShortcutUpdateResult result = update(candidate);
    switch (result.kind()) {
    case ShortcutUpdateResult::Kind::updated:
        // Current is replaced before the candidate goes, so displayedShortcut() yields the new
        // shortcut at each step instead of falling back to the old one.
        setCurrent(candidate);
        setCandidate(std::nullopt);
        setInvalidCandidateDisplayName(std::nullopt);
        setInvalidMessage(std::nullopt);
        setState(ProductShortcutEditorState::current);
        return true;
    case ShortcutUpdateResult::Kind::saveFailed:
        // The candidate stays and canSave() accepts this state, so another save() retries the same
        // shortcut.
        setState(ProductShortcutEditorState::saveFailed);
        return false;
    case ShortcutUpdateResult::Kind::failed:
        // A failure without a reason counts as unavailable. The states set below keep the
        // candidate on display, but canSave() is false until another capture().
        switch (result.failure().value_or(ShortcutRegistrationFailure::unavailable)) {
        case ShortcutRegistrationFailure::conflict:
            setState(ProductShortcutEditorState::conflict);
            break;
        case ShortcutRegistrationFailure::unavailable:
            setState(ProductShortcutEditorState::unavailable);
            break;
        case ShortcutRegistrationFailure::unsupported:
            setState(ProductShortcutEditorState::unsupported);
            break;
        }
        return false;
    }
    return false;
}

void ProductShortcutEditorModel::setState(ProductShortcutEditorState state)
{
    m_state = state;
    Q_EMIT stateChanged();
}

void ProductShortcutEditorModel::setCurrent(const ProductShortcut& current)
{
    m_current = current;
    Q_EMIT currentChanged();
}

void ProductShortcutEditorModel::setCandidate(const std::optional<ProductShortcut>& candidate)
{
    m_candidate = candidate;
    Q_EMIT candidateChanged();
}

void ProductShortcutEditorModel::setInvalidCandidateDisplayName(const std::optional<QString>& text)
{
    m_invalidCandidateDisplayName = text;
    Q_EMIT invalidCandidateDisplayNameChanged();
}

void ProductShortcutEditorModel::setInvalidMessage(const std::optional<QString>& text)
{
    m_invalidMessage = text;
    Q_EMIT invalidMessageChanged();
}

} // namespace vantro
