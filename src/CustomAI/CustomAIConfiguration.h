#pragma once

#include "CustomAI/CustomAIASRSelection.h"
#include "CustomAI/CustomAIOptimizationSelection.h"
#include "CustomAI/CustomAISecretReference.h"

#include <QByteArray>
#include <QString>

#include <map>
#include <optional>
#include <set>

namespace vantro {

// The user's choice of custom providers: whether they are used, which speech-recognition and
// which text-optimisation provider is selected, and one profile (model and plain values) per
// configured provider, keyed by the provider's raw identifier. Profiles outlive a change of
// selection. Secret values are never part of it.
//
// Version 2 is the current form; version 1 (one profile per category, always both selected)
// is still read and migrated.
struct CustomAIConfiguration {
    qint64 schemaVersion = 2;
    bool isEnabled = false;
    std::optional<CustomAIASRProviderID> selectedASRProviderID;
    std::optional<CustomAIOptimizationProviderID> selectedOptimizationProviderID;
    std::map<QString, CustomAIASRSelection> asrProfiles;
    std::map<QString, CustomAIOptimizationSelection> optimizationProfiles;

    // Version 2, switched off, nothing selected, no profiles.
    static CustomAIConfiguration defaultConfiguration() { return {}; }

    // Whether the document may be stored and used: a known version, selections backed by
    // profiles, both selected when enabled, and every profile keyed by its own provider and
    // valid against the compatible catalog (a version 1 Volcengine speech-recognition profile
    // may still carry its old app-id and resource-id values). Field values are not examined.
    bool isCatalogValid() const;

    // The version 2 equivalent of a version 1 document; any other document unchanged.
    // `secretReferencesWithValues` names the secret items that hold a value; only those of
    // the Alibaba Bailian providers' required secret fields are consulted, to tell an
    // untouched default selection from the user's own.
    CustomAIConfiguration migrated(const std::set<CustomAISecretReference>& secretReferencesWithValues) const;

    // A selected provider that is compatible but no longer offered.
    bool hasUnavailableSelectedProvider() const;
    // Switched off when a selected provider is no longer offered; everything else kept.
    CustomAIConfiguration disablingUnavailableProviderSelection() const;

    // Selects the provider when it has a profile; otherwise nothing changes.
    void selectASRProvider(CustomAIASRProviderID id);
    void selectOptimizationProvider(CustomAIOptimizationProviderID id);

    friend bool operator==(const CustomAIConfiguration&, const CustomAIConfiguration&) = default;

private:
    bool shouldPreserveASRSelection(const std::set<CustomAISecretReference>& references) const;
    bool shouldPreserveOptimizationSelection(const std::set<CustomAISecretReference>& references) const;
};

} // namespace vantro
