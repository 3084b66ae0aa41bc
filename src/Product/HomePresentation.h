#pragma once

#include "Domain/DictationMode.h"
#include "Permissions/ProductSetupState.h"

#include <QList>
#include <QString>

namespace vantro {

// One setup row of the status centre.
struct StatusSpineItem {
    QString title;
    ProductSetupState state = ProductSetupState::needsSetup;

    friend bool operator==(const StatusSpineItem&, const StatusSpineItem&) = default;
};

// The content of the status centre.
struct HomePresentation {
    QString status;
    QString headline;
    QString instruction;
    QString shortcutDisplayName;
    QString microphoneDeviceName;
    QList<StatusSpineItem> items;
    DictationMode selectedMode = DictationMode::smart;
    bool modeSelectionEnabled = true;

    friend bool operator==(const HomePresentation&, const HomePresentation&) = default;
};

} // namespace vantro
