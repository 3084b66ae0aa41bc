#pragma once

#include "Services/PasteboardTransactionServing.h"

#include <QLatin1StringView>

#include <memory>

namespace vantro {

class PasteboardAccessing;

// The clipboard transaction over a PasteboardAccessing (in production the X11 CLIPBOARD).
// The short-lived item carries, besides the text, two markers by which clipboard history
// tools know to leave it out of their history: the transient type with no bytes and the
// password-manager hint "secret".
class SystemPasteboardTransaction final : public PasteboardTransactionServing {
public:
    static constexpr QLatin1StringView transient { "org.nspasteboard.TransientType" };
    static constexpr QLatin1StringView passwordManagerHint { "x-kde-passwordManagerHint" };
    static constexpr QLatin1StringView plainText { "text/plain" };

    explicit SystemPasteboardTransaction(std::shared_ptr<PasteboardAccessing> pasteboard);

    std::optional<PasteboardSnapshot> snapshot() override;
    std::optional<qint64> writeTransientText(
        const QString& text, const PasteboardSnapshot& preserving) override;
    bool restore(const PasteboardSnapshot& snapshot, qint64 ifOwned) override;

    // New items for the snapshot; nothing when one of them cannot be built (a type without
    // a name, or a type twice in one item).
    static std::optional<QList<PasteboardItem>> items(const PasteboardSnapshot& snapshot);
    bool restore(const QList<PasteboardItem>& items, qint64 ifOwned);

    const std::shared_ptr<PasteboardAccessing>& pasteboard() const { return m_pasteboard; }

private:
    std::shared_ptr<PasteboardAccessing> m_pasteboard;
};

} // namespace vantro
