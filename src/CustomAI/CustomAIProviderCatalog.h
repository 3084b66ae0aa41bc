#pragma once

#include "CustomAI/CustomAIASRProviderDescriptor.h"
#include "CustomAI/CustomAIOptimizationProviderDescriptor.h"

#include <QList>

#include <optional>

namespace vantro {

// The built-in list of outside services a user may configure instead of the cloud service.
// Nothing in it is read from a file or the network, and nothing changes it at run time.
//
// Two levels per category: the compatible lists hold every provider whose stored profiles
// are still understood (only the configuration document uses them, to validate and migrate);
// the offered lists hold the providers the settings show and a dictation may use.
//
// The lists are built once, on first use (a function-local static, safe when several threads
// get there at once), and are read without locking afterwards.
class CustomAIProviderCatalog {
public:
    CustomAIProviderCatalog() = delete;

    static const QList<CustomAIASRProviderDescriptor>& asr();
    static const QList<CustomAIOptimizationProviderDescriptor>& optimization();
    static const QList<CustomAIASRProviderDescriptor>& compatibleASR();
    static const QList<CustomAIOptimizationProviderDescriptor>& compatibleOptimization();

    // Among the offered providers; none when the provider is not offered.
    static std::optional<CustomAIASRProviderDescriptor> asrProvider(CustomAIASRProviderID id);
    static std::optional<CustomAIOptimizationProviderDescriptor> optimizationProvider(
        CustomAIOptimizationProviderID id);
    // Among the compatible providers, where every identifier has an entry. For the
    // configuration document only.
    static std::optional<CustomAIASRProviderDescriptor> compatibleASRProvider(CustomAIASRProviderID id);
    static std::optional<CustomAIOptimizationProviderDescriptor> compatibleOptimizationProvider(
        CustomAIOptimizationProviderID id);
};

} // namespace vantro
