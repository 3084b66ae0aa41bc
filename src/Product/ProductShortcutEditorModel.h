#pragma once

#include "Domain/ProductShortcut.h"
#include "Product/ProductShortcutEditorState.h"
#include "Product/ShortcutUpdateResult.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace vantro {

// The state of the shortcut editor sheet while the user records a new shortcut. The view
// feeds it the key-event mapper's answers and, on Save, the runtime's update operation.
// Every assignment of a property is published (also of an equal value); an operation
// assigns in the order current, candidate, rejection texts, and state last.
class ProductShortcutEditorModel : public QObject {
    Q_OBJECT

public:
    using UpdateOperation = std::function<ShortcutUpdateResult(const ProductShortcut&)>;

    explicit ProductShortcutEditorModel(ProductShortcut current, QObject* parent = nullptr);

    ProductShortcutEditorState state() const { return m_state; }
    const ProductShortcut& current() const { return m_current; }
    const std::optional<ProductShortcut>& candidate() const { return m_candidate; }
    const std::optional<QString>& invalidCandidateDisplayName() const
    {
        return m_invalidCandidateDisplayName;
    }
    const std::optional<QString>& invalidMessage() const { return m_invalidMessage; }

    // The candidate when there is one, else the shortcut in force.
    const ProductShortcut& displayedShortcut() const;
    bool canSave() const;

    void beginCapture();
    void cancelCapture();
    // A valid shortcut from the key-event mapper. The right Option key is shown as
    // unsupported; anything else may be saved, the shortcut in force included.
    void capture(const ProductShortcut& shortcut);
    // A key press the mapper refused, with its display text and the view's message.
    void rejectCandidate(const QString& displayName, const std::optional<QString>& message);
    // Hands the candidate to the update operation (at most one call; not kept) when saving
    // is possible; true when the candidate became the shortcut in force.
    bool save(const UpdateOperation& update);

Q_SIGNALS:
    void stateChanged();
    void currentChanged();
    void candidateChanged();
    void invalidCandidateDisplayNameChanged();
    void invalidMessageChanged();

private:
    void setState(ProductShortcutEditorState state);
    void setCurrent(const ProductShortcut& current);
    void setCandidate(const std::optional<ProductShortcut>& candidate);
    void setInvalidCandidateDisplayName(const std::optional<QString>& text);
    void setInvalidMessage(const std::optional<QString>& text);

    ProductShortcutEditorState m_state = ProductShortcutEditorState::current;
    ProductShortcut m_current;
    std::optional<ProductShortcut> m_candidate;
    std::optional<QString> m_invalidCandidateDisplayName;
    std::optional<QString> m_invalidMessage;
};

} // namespace vantro
