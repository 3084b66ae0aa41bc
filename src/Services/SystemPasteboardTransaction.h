#pragma once

#include "Services/PasteboardTransactionServing.h"

#include <QLatin1StringView>

#include <memory>

namespace vantro {

class ClipboardSelection;

// The clipboard transaction over the desktop's clipboard selection. The short-lived text is
// offered as UTF-8 under the usual text targets together with two markers by which
// clipboard history tools know to leave it out of their history: the transient type with no
// bytes and the password-manager hint "secret" (many history tools ignore both and record
// the text anyway). Only a fetch of one of the text targets by one of the recipients' own
// processes counts as the target having taken the text: a history tool that reads every
// new clipboard is served too, but its read never starts the restore.
class SystemPasteboardTransaction final : public PasteboardTransactionServing {
public:
    static constexpr QLatin1StringView transient { "org.nspasteboard.TransientType" };
    static constexpr QLatin1StringView passwordManagerHint { "x-kde-passwordManagerHint" };
    static constexpr QLatin1StringView plainText { "text/plain" };

    explicit SystemPasteboardTransaction(std::shared_ptr<ClipboardSelection> selection);

    QCoro::Task<std::optional<PasteboardSnapshot>> snapshot() override;
    std::optional<qint64> writeTransientText(
        const QString& text, const PasteboardSnapshot& preserving, const QList<qint32>& recipients) override;
    QCoro::Task<bool> ownerNoticed(qint64 owned, std::chrono::milliseconds bound) override;
    QCoro::Task<bool> textFetched(qint64 owned, std::chrono::milliseconds bound) override;
    bool restore(const PasteboardSnapshot& snapshot, qint64 ifOwned) override;
    bool owns(qint64 owned) override;
    std::optional<quint32> ownerWindow() override;
    int foreignFetches(qint64 owned) override;

    // The targets under which the text is served, markers included.
    static ClipboardContents transientTargets(const QString& text);

private:
    std::shared_ptr<ClipboardSelection> m_selection;
};

} // namespace vantro
