#pragma once

#include "CustomAI/CustomAIConfiguration.h"

#include <QCoro/QCoroTask>

namespace vantro {

// Where the configuration document is kept.
class CustomAIConfigurationStoring {
public:
    virtual ~CustomAIConfigurationStoring() = default;

    // The stored document (the default one when nothing is stored). A version 1 document
    // comes back as version 1; its readers migrate it.
    virtual QCoro::Task<CustomAIConfiguration> load() = 0;
    // The stored document as decoded, before the catalog check that load() makes; what cannot
    // be read at all (oversized, undecodable) fails as in load(). For the resolver, which must
    // let a switched-off document through whatever its profiles hold.
    virtual QCoro::Task<CustomAIConfiguration> loadDecoded() = 0;
    // Stores a version 2, catalog-valid document.
    virtual QCoro::Task<> save(CustomAIConfiguration configuration) = 0;
};

} // namespace vantro
