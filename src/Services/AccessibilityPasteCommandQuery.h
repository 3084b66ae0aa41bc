#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Services/TextPasteCommandCapabilityQuerying.h"

#include <QHash>

#include <chrono>
#include <memory>

namespace vantro {

class AccessibilityDesktop;
class MonotonicClock;

// Walks each application's menus (depth first, at most 1,024 objects per process) for an
// enabled item whose accelerator is the paste's chord: Control+V alone, or in a terminal
// Control+Shift+V (a terminal's Control+V goes to the program running in it). The menus are
// walked in reading order, so Edit, where every toolkit puts Paste, comes second; the item found
// is remembered per process and asked first next time. One answer takes at most `walkBound` (or
// the shorter budget it is given), every process's menus together: a menu that could not be read
// in time counts as offering no paste.
class AccessibilityPasteCommandQuery final : public TextPasteCommandCapabilityQuerying {
public:
    static constexpr int visitLimit = 1024;
    static constexpr std::chrono::milliseconds walkBound { 120 };

    // `clock` measures the bound; the system's monotonic clock when absent.
    explicit AccessibilityPasteCommandQuery(
        std::shared_ptr<AccessibilityDesktop> desktop, std::shared_ptr<MonotonicClock> clock = {});
    ~AccessibilityPasteCommandQuery() override;

    bool isPlainTextPasteCommandEnabled(
        const QList<qint32>& processIdentifiers, std::chrono::milliseconds budget, PasteChord chord) override;
    bool lastAnswerCutShort() const override { return m_cutShort; }

private:
    bool offersPaste(qint32 processIdentifier, PasteChord chord);
    std::chrono::milliseconds remaining() const;

    std::shared_ptr<AccessibilityDesktop> m_desktop;
    std::shared_ptr<MonotonicClock> m_clock;
    // The end of the answer under way, on m_clock.
    std::chrono::nanoseconds m_deadline {};
    bool m_cutShort = false;
    // Each process's paste item found last.
    QHash<qint32, AccessibleElement> m_pasteItems;
};

} // namespace vantro
