#pragma once

#include "CustomAI/CustomAIConfigurationStoreError.h"
#include "CustomAI/CustomAIConfigurationStoring.h"

#include <QString>

#include <memory>

namespace vantro {

class UserDefaultsStoring;

// Keeps the configuration document as one data value (its UTF-8 JSON text, 1 to 16,384 bytes)
// in the user-defaults domain. The current key is the only one written; the legacy key is
// read only when the current key holds no data value, and is never written or removed. No
// copy of the document is kept. Failures are CustomAIConfigurationStoreError.
class UserDefaultsCustomAIConfigurationStore final : public CustomAIConfigurationStoring {
public:
    static inline const QString currentKey = QStringLiteral("vantro.custom-ai.configuration.v2");
    static inline const QString legacyKey = QStringLiteral("vantro.custom-ai.configuration.v1");
    static constexpr qsizetype maximumBytes = 16384;

    explicit UserDefaultsCustomAIConfigurationStore(std::shared_ptr<UserDefaultsStoring> defaults);

    QCoro::Task<CustomAIConfiguration> load() override;
    QCoro::Task<CustomAIConfiguration> loadDecoded() override;
    QCoro::Task<> save(CustomAIConfiguration configuration) override;

private:
    CustomAIConfiguration decodeStored() const;
    void saveNow(const CustomAIConfiguration& configuration);

    std::shared_ptr<UserDefaultsStoring> m_defaults;
};

} // namespace vantro
