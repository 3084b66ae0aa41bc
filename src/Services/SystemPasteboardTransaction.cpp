/*
 * Carries out the clipboard steps of a paste on a shared ClipboardSelection: save the contents,
 * offer the text, wait for its readers, put the contents back. Taking the clipboard yields a
 * number that the later calls pass back, so each asks about that one ownership and not about
 * whoever holds the clipboard now.
 */
#include "Services/SystemPasteboardTransaction.h"

#include "Platform/Clipboard/ClipboardSelection.h"

namespace vantro {

SystemPasteboardTransaction::SystemPasteboardTransaction(std::shared_ptr<ClipboardSelection> selection)
    : m_selection(std::move(selection))
{
}

QCoro::Task<std::optional<PasteboardSnapshot>> SystemPasteboardTransaction::snapshot()
{
    std::optional<ClipboardContents> contents = co_await m_selection->read();
    // No snapshot differs from a snapshot without targets: restore() answers the latter by
    // releasing the clipboard.
    if (!contents)
        co_return std::nullopt;
    co_return PasteboardSnapshot { std::move(*contents) };
}

ClipboardContents SystemPasteboardTransaction::transientTargets(const QString& text)
{
    ClipboardContents targets = plainTextTargets(text);
    targets.append({ QByteArray(transient.data(), transient.size()),
        QByteArray(transient.data(), transient.size()), 8, QByteArray("") });
    targets.append({ QByteArray(passwordManagerHint.data(), passwordManagerHint.size()),
        QByteArray(passwordManagerHint.data(), passwordManagerHint.size()), 8, QByteArrayLiteral("secret") });
    return targets;
}

std::optional<qint64> SystemPasteboardTransaction::writeTransientText(
    const QString& text, const PasteboardSnapshot&, const QList<qint32>& recipients)
{
    // Returns before own() is called, so empty text leaves the clipboard as it was.
    if (text.isEmpty())
        return std::nullopt;
    // These names leave out the two markers that transientTargets() adds, so reading a marker does
    // not count as taking the text.
    const QList<QByteArray>& names = plainTextTargetNames();
    return m_selection->own(transientTargets(text),
        ClipboardDelivery { QSet<QByteArray>(names.cbegin(), names.cend()),
            QSet<qint32>(recipients.cbegin(), recipients.cend()) });
}

QCoro::Task<bool> SystemPasteboardTransaction::ownerNoticed(qint64 owned, std::chrono::milliseconds bound)
{
    co_return co_await m_selection->noticed(owned, bound);
}

QCoro::Task<bool> SystemPasteboardTransaction::textFetched(qint64 owned, std::chrono::milliseconds bound)
{
    co_return co_await m_selection->fetched(owned, bound);
}

bool SystemPasteboardTransaction::restore(const PasteboardSnapshot& snapshot, qint64 ifOwned)
{
    // Must come first: once another owner has taken the clipboard, putting the snapshot back would
    // overwrite the newer copy.
    if (!m_selection->owns(ifOwned))
        return false;
    if (snapshot.targets.isEmpty()) {
        // The clipboard was empty: leave it empty rather than keep serving the text.
        m_selection->release(ifOwned);
        return true;
    }
    // Taken without a delivery filter, and the new number is dropped; the caller learns only
    // whether taking the clipboard succeeded.
    return m_selection->own(snapshot.targets).has_value();
}

bool SystemPasteboardTransaction::owns(qint64 owned)
{
    return m_selection->owns(owned);
}

std::optional<quint32> SystemPasteboardTransaction::ownerWindow()
{
    return m_selection->ownerWindow();
}

int SystemPasteboardTransaction::foreignFetches(qint64 owned)
{
    return m_selection->foreignFetches(owned);
}

} // namespace vantro
