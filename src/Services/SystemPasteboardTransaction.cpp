#include "Services/SystemPasteboardTransaction.h"

#include "Platform/Clipboard/PasteboardAccessing.h"

#include <QSet>

namespace vantro {

SystemPasteboardTransaction::SystemPasteboardTransaction(std::shared_ptr<PasteboardAccessing> pasteboard)
    : m_pasteboard(std::move(pasteboard))
{
}

std::optional<PasteboardSnapshot> SystemPasteboardTransaction::snapshot()
{
    PasteboardSnapshot result;
    const std::optional<QList<QStringList>> current = m_pasteboard->pasteboardItems();
    if (!current)
        return result;
    for (qsizetype index = 0; index < current->size(); ++index) {
        PasteboardSnapshot::Item item;
        for (const QString& type : current->at(index)) {
            std::optional<QByteArray> bytes = m_pasteboard->data(index, type);
            if (!bytes)
                return std::nullopt;
            item.values.append({ type, std::move(*bytes) });
        }
        result.items.append(std::move(item));
    }
    return result;
}

std::optional<QList<PasteboardItem>> SystemPasteboardTransaction::items(const PasteboardSnapshot& snapshot)
{
    QList<PasteboardItem> rebuilt;
    for (const PasteboardSnapshot::Item& item : snapshot.items) {
        PasteboardItem fresh;
        QSet<QString> seen;
        for (const auto& [type, bytes] : item.values) {
            if (type.isEmpty() || seen.contains(type))
                return std::nullopt;
            seen.insert(type);
            fresh.values.append({ type, bytes });
        }
        rebuilt.append(std::move(fresh));
    }
    return rebuilt;
}

std::optional<qint64> SystemPasteboardTransaction::writeTransientText(
    const QString& text, const PasteboardSnapshot& preserving)
{
    if (text.isEmpty())
        return std::nullopt;
    const std::optional<QList<PasteboardItem>> previous = items(preserving);
    if (!previous)
        return std::nullopt;
    PasteboardItem item;
    item.values.append({ QString(plainText), text.toUtf8() });
    // Zero bytes, but present: QByteArray("") rather than a null array.
    item.values.append({ QString(transient), QByteArray("") });
    item.values.append({ QString(passwordManagerHint), QByteArrayLiteral("secret") });

    const qint64 owned = m_pasteboard->clearContents();
    if (m_pasteboard->writeObjects({ item }))
        return m_pasteboard->changeCount() == owned ? std::optional(owned) : std::nullopt;
    restore(*previous, owned);
    return std::nullopt;
}

bool SystemPasteboardTransaction::restore(const QList<PasteboardItem>& items, qint64 ifOwned)
{
    if (m_pasteboard->changeCount() != ifOwned)
        return false;
    m_pasteboard->clearContents();
    if (items.isEmpty())
        return true;
    return m_pasteboard->writeObjects(items);
}

bool SystemPasteboardTransaction::restore(const PasteboardSnapshot& snapshot, qint64 ifOwned)
{
    const std::optional<QList<PasteboardItem>> rebuilt = items(snapshot);
    return rebuilt && restore(*rebuilt, ifOwned);
}

} // namespace vantro
