// The custom-provider settings' texts in both languages.
#include "CustomAI/CustomAISettingsCopy.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Builds one copy for each language and compares them field by field with a table. A text in the
// wrong column or assigned to the wrong field then fails under that row's name, which a comparison
// of whole objects would not tell.
TEST(CustomAISettingsCopyTest, EachLanguageHasItsOwnColumn)
{
    const auto zh = CustomAISettingsCopy::make(VantroLanguage::simplifiedChinese);
    const auto en = CustomAISettingsCopy::make(VantroLanguage::english);
    struct Row {
        const char* name;
        // A pointer to member lets a single loop read the same field from both copies, so a row
        // needs no code of its own.
        QString CustomAISettingsCopy::*field;
        const char16_t* chinese;
        const char16_t* english;
    };
    const Row rows[] = {
        { "title", &CustomAISettingsCopy::title, u"AI 识别模型", u"Recognition Model" },
        { "description", &CustomAISettingsCopy::description, u"开启后将使用自定义模型服务",
            u"Turn on to use custom model services" },
        { "asrTitle", &CustomAISettingsCopy::asrTitle, u"语音识别服务", u"Speech Recognition" },
        { "optimizationTitle", &CustomAISettingsCopy::optimizationTitle, u"内容优化服务",
            u"Content Optimization" },
        { "clickToConfigure", &CustomAISettingsCopy::clickToConfigure, u"点击配置", u"Configure" },
        { "configured", &CustomAISettingsCopy::configured, u"已配置", u"Configured" },
        { "test", &CustomAISettingsCopy::test, u"测试", u"Test" },
        { "testing", &CustomAISettingsCopy::testing, u"正在测试\u2026", u"Testing\u2026" },
        { "cancel", &CustomAISettingsCopy::cancel, u"取消", u"Cancel" },
        { "save", &CustomAISettingsCopy::save, u"保存", u"Save" },
        { "saveAndEnable", &CustomAISettingsCopy::saveAndEnable, u"保存并启用", u"Save and Enable" },
        { "cloudStatus", &CustomAISettingsCopy::cloudStatus, u"当前使用 Vantro 云服务",
            u"Using Vantro Cloud Service" },
        { "selectedPrefix", &CustomAISettingsCopy::selectedPrefix, u"已选择\uFF1A", u"Selected: " },
        { "unsavedTitle", &CustomAISettingsCopy::unsavedTitle, u"有未保存的更改",
            u"You have unsaved changes" },
        { "unsavedBody", &CustomAISettingsCopy::unsavedBody,
            u"AI 模型服务配置尚未保存。离开后，本次更改将不会生效。",
            u"Your AI model service settings haven\u2019t been saved. These changes won\u2019t take effect "
            u"if you "
            u"leave." },
        { "continueEditing", &CustomAISettingsCopy::continueEditing, u"继续编辑", u"Keep Editing" },
        { "discard", &CustomAISettingsCopy::discard, u"不保存", u"Don\u2019t Save" },
        { "invalidTitle", &CustomAISettingsCopy::invalidTitle, u"配置不完整", u"Incomplete Settings" },
        { "invalidBody", &CustomAISettingsCopy::invalidBody, u"请完成所选语音识别和内容优化服务的必填配置。",
            u"Complete all required fields for the selected speech recognition and content optimization "
            u"services." },
        { "unavailableTitle", &CustomAISettingsCopy::unavailableTitle, u"服务已停止支持",
            u"Service No Longer Supported" },
        { "unavailableBody", &CustomAISettingsCopy::unavailableBody, u"原服务已不再支持，请重新选择。",
            u"The previous service is no longer supported. Please select another provider." },
        { "loadFailedTitle", &CustomAISettingsCopy::loadFailedTitle, u"无法读取配置",
            u"Couldn\u2019t Load Settings" },
        { "loadFailedBody", &CustomAISettingsCopy::loadFailedBody, u"本地配置无法安全读取，请取消后重试。",
            u"The local settings could not be read safely. Cancel and retry." },
        { "saveFailedTitle", &CustomAISettingsCopy::saveFailedTitle, u"保存失败", u"Couldn\u2019t Save" },
        { "saveFailedBody", &CustomAISettingsCopy::saveFailedBody, u"配置未更改，请检查系统密钥环后重试。",
            u"No settings were changed. Check the system keyring and try again." },
        { "testConfiguration", &CustomAISettingsCopy::testConfiguration, u"测试配置", u"Test" },
        { "model", &CustomAISettingsCopy::model, u"模型", u"Model" },
        { "noneSelected", &CustomAISettingsCopy::noneSelected, u"尚未选择服务", u"No service selected yet" },
    };
    // Guards the table against losing a row unnoticed. It counts rows, not the fields of the
    // struct, so a new text needs both a row above and a new number here.
    ASSERT_EQ(std::size(rows), 28u);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Converting to QString compares the characters; the raw pointers would never be equal to
        // a field.
        EXPECT_EQ(zh.*row.field, QString::fromUtf16(row.chinese));
        EXPECT_EQ(en.*row.field, QString::fromUtf16(row.english));
    }
    EXPECT_EQ(zh.language, VantroLanguage::simplifiedChinese);
    EXPECT_EQ(en.language, VantroLanguage::english);
    // Whole-object comparison: the two languages must differ, and making the same language twice
    // must give equal values.
    EXPECT_NE(zh, en);
    EXPECT_EQ(en, CustomAISettingsCopy::make(VantroLanguage::english));
}

// Walks the list of all failure categories and looks up each text in both languages, so no
// category can be left with a missing or a foreign text.
TEST(CustomAISettingsCopyTest, EveryFailureCategoryHasTextInBothLanguages)
{
    const auto zh = CustomAISettingsCopy::make(VantroLanguage::simplifiedChinese);
    const auto en = CustomAISettingsCopy::make(VantroLanguage::english);
    // Pairs of Chinese and English, matched to the categories by position alone. This table must
    // keep the same order and length as allCustomAITestFailureCategories, because the loop takes
    // its bound from that list and uses the index for both. A category inserted in the middle
    // needs its pair at the same place.
    const std::pair<const char16_t*, const char16_t*> expected[] = {
        { u"麦克风不可用", u"Microphone unavailable" },
        { u"未检测到有效语音", u"No speech detected" },
        { u"网络连接失败", u"Network error" },
        { u"认证失败", u"Authentication failed" },
        { u"权限或模型不可用", u"Permission or model unavailable" },
        { u"请求过于频繁", u"Rate limit reached" },
        { u"请求配置无效", u"Invalid request" },
        { u"服务响应不兼容", u"Incompatible response" },
    };
    for (std::size_t index = 0; index < allCustomAITestFailureCategories.size(); ++index) {
        const auto category = allCustomAITestFailureCategories[index];
        // The index is the only label a failing category has; count the pairs above from zero to
        // find it.
        SCOPED_TRACE(index);
        EXPECT_EQ(zh.testFailure(category), QString::fromUtf16(expected[index].first));
        EXPECT_EQ(en.testFailure(category), QString::fromUtf16(expected[index].second));
    }
}

} // namespace
} // namespace vantro
