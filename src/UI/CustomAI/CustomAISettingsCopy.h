#pragma once

#include "CustomAI/CustomAITestScope.h"
#include "Support/VantroLanguage.h"

#include <QString>

namespace vantro {

// Every text the custom-provider settings page and its provider sheet show, in one language.
struct CustomAISettingsCopy {
    VantroLanguage language = VantroLanguage::simplifiedChinese;
    QString title;
    QString description;
    QString asrTitle;
    QString optimizationTitle;
    QString clickToConfigure;
    QString configured;
    QString test;
    QString testing;
    QString cancel;
    QString save;
    QString saveAndEnable;
    QString cloudStatus;
    QString selectedPrefix;
    QString unsavedTitle;
    QString unsavedBody;
    QString continueEditing;
    QString discard;
    QString invalidTitle;
    QString invalidBody;
    QString unavailableTitle;
    QString unavailableBody;
    QString loadFailedTitle;
    QString loadFailedBody;
    QString saveFailedTitle;
    QString saveFailedBody;
    QString testConfiguration;
    QString model;
    // The footer's status while custom AI is on and neither category has a provider chosen.
    QString noneSelected;

    static CustomAISettingsCopy make(VantroLanguage language);
    // What the user is told about a failed provider test.
    QString testFailure(CustomAITestFailureCategory category) const;

    friend bool operator==(const CustomAISettingsCopy&, const CustomAISettingsCopy&) = default;
};

} // namespace vantro
