#pragma once

namespace vantro {

// The one alert the custom-provider settings show over the page, if any.
enum class CustomAISettingsAlert {
    unsavedChanges,
    invalidConfiguration,
    unavailableProvider,
    loadFailed,
    saveFailed,
};

// Progress of the settings' last load of the stored configuration.
enum class CustomAISettingsLoadState {
    loading,
    ready,
    failed,
};

} // namespace vantro
