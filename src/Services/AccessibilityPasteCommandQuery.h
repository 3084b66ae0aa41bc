#pragma once

#include "Services/TextPasteCommandCapabilityQuerying.h"

#include <memory>

namespace vantro {

class AccessibilityDesktop;

// Walks each application's menus (depth first, at most 1,024 objects per process) for an
// enabled item whose accelerator is Control+V alone.
class AccessibilityPasteCommandQuery final : public TextPasteCommandCapabilityQuerying {
public:
    static constexpr int visitLimit = 1024;

    explicit AccessibilityPasteCommandQuery(std::shared_ptr<AccessibilityDesktop> desktop);

    bool isPlainTextPasteCommandEnabled(const QList<qint32>& processIdentifiers) override;

private:
    bool offersPaste(qint32 processIdentifier);

    std::shared_ptr<AccessibilityDesktop> m_desktop;
};

} // namespace vantro
