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
    // A provider's test status in its sheet, and the whole test's in the page's footer.
    QString notTested;
    QString testPassed;
    QString testFailed;
    QString allTestsPassed;
    QString allTestsFailed;
    // What the page's test button does, for assistive technology.
    QString testDescription;

    static CustomAISettingsCopy make(VantroLanguage language);
    // What the user is told about a failed provider test.
    QString testFailure(CustomAITestFailureCategory category) const;
    // The provider sheet's title: the provider's English name, or "配置 " and its Chinese name.
    QString sheetTitle(const QString& chineseName, const QString& englishName) const;
    // A provider field's placeholder, from the field's label in this language.
    QString fieldPlaceholder(const QString& label) const;

    friend bool operator==(const CustomAISettingsCopy&, const CustomAISettingsCopy&) = default;
};

} // namespace vantro
