/*
 * Supplies the wording of the settings page and its provider sheet in English or Simplified
 * Chinese. make() fills the whole struct from literals and stores the language with them. The
 * remaining methods compose texts that depend on an argument, and they read that stored language,
 * so a copy object answers in one language throughout. Nothing here changes a copy once it is
 * made.
 */
#include "CustomAI/CustomAISettingsCopy.h"

namespace vantro {

// The values are matched to members by position, so both lists must follow the declaration order
// in the header. Apart from the language, the members shown are QStrings, so two swapped lines
// would still compile and put a text in the wrong place. A new member needs its line at the same
// position in both lists. For example, "Test" occurs twice in English, first for `test` and later
// for `testConfiguration`, while the Chinese texts for the two differ.
CustomAISettingsCopy CustomAISettingsCopy::make(VantroLanguage language)
{
    if (language == VantroLanguage::english) {
        return {
            language,
            QStringLiteral("Recognition Model"),
            QStringLiteral("Turn on to use custom model services"),
            QStringLiteral("Speech Recognition"),
            QStringLiteral("Content Optimization"),
            QStringLiteral("Configure"),
            QStringLiteral("Configured"),
            QStringLiteral("Test"),
            QStringLiteral("Testing…"),
            QStringLiteral("Cancel"),
            QStringLiteral("Save"),
            QStringLiteral("Save and Enable"),
            QStringLiteral("Using Vantro Cloud Service"),
            QStringLiteral("Selected: "),
            QStringLiteral("You have unsaved changes"),
            QStringLiteral("Your AI model service settings haven’t been saved. These changes won’t take "
                           "effect if you leave."),
            QStringLiteral("Keep Editing"),
            QStringLiteral("Don’t Save"),
            QStringLiteral("Incomplete Settings"),
            QStringLiteral("Complete all required fields for the selected speech recognition and content "
                           "optimization services."),
            QStringLiteral("Service No Longer Supported"),
            QStringLiteral("The previous service is no longer supported. Please select another provider."),
            QStringLiteral("Couldn’t Load Settings"),
            QStringLiteral("The local settings could not be read safely. Cancel and retry."),
            QStringLiteral("Couldn’t Save"),
            QStringLiteral("No settings were changed. Check the system keyring and try again."),
            QStringLiteral("Test"),
            QStringLiteral("Model"),
            QStringLiteral("No service selected yet"),
            QStringLiteral("Not tested"),
            QStringLiteral("Test passed"),
            QStringLiteral("Test failed"),
            QStringLiteral("All tests passed"),
            QStringLiteral("Test failed. Check the selected service settings"),
            QStringLiteral("Records about three seconds, then tests recognition and optimization in order."),
        };
    }
    // Any language other than English ends up here, which agrees with the struct's default of
    // simplifiedChinese.
    return {
        language,
        QStringLiteral("AI 识别模型"),
        QStringLiteral("开启后将使用自定义模型服务"),
        QStringLiteral("语音识别服务"),
        QStringLiteral("内容优化服务"),
        QStringLiteral("点击配置"),
        QStringLiteral("已配置"),
        QStringLiteral("测试"),
        QStringLiteral("正在测试…"),
        QStringLiteral("取消"),
        QStringLiteral("保存"),
        QStringLiteral("保存并启用"),
        QStringLiteral("当前使用 Vantro 云服务"),
        QStringLiteral("已选择："),
        QStringLiteral("有未保存的更改"),
        QStringLiteral("AI 模型服务配置尚未保存。离开后，本次更改将不会生效。"),
        QStringLiteral("继续编辑"),
        QStringLiteral("不保存"),
        QStringLiteral("配置不完整"),
        QStringLiteral("请完成所选语音识别和内容优化服务的必填配置。"),
        QStringLiteral("服务已停止支持"),
        QStringLiteral("原服务已不再支持，请重新选择。"),
        QStringLiteral("无法读取配置"),
        QStringLiteral("本地配置无法安全读取，请取消后重试。"),
        QStringLiteral("保存失败"),
        QStringLiteral("配置未更改，请检查系统密钥环后重试。"),
        QStringLiteral("测试配置"),
        QStringLiteral("模型"),
        QStringLiteral("尚未选择服务"),
        QStringLiteral("尚未测试"),
        QStringLiteral("测试通过"),
        QStringLiteral("测试异常"),
        QStringLiteral("整体测试通过"),
        QStringLiteral("测试未通过，请检查所选服务配置"),
        QStringLiteral("将录制约 3 秒语音，并依次测试识别和内容优化。"),
    };
}

QString CustomAISettingsCopy::sheetTitle(const QString& chineseName, const QString& englishName) const
{
    // vantroText() takes the Chinese text before the English one. The space belongs to the Chinese
    // prefix, so a name "X" gives "配置 X", while the English title is the bare name.
    return vantroText(language, QStringLiteral("配置 ") + chineseName, englishName);
}

QString CustomAISettingsCopy::fieldPlaceholder(const QString& label) const
{
    // The label goes in unchanged, so it must already be in this copy's language. "Model" gives
    // "Enter Model", and "模型" gives "请输入模型" with no space between.
    return vantroText(language, QStringLiteral("请输入") + label, QStringLiteral("Enter ") + label);
}

QString CustomAISettingsCopy::testFailure(CustomAITestFailureCategory category) const
{
    using Category = CustomAITestFailureCategory;
    // fromUtf16() gets no length and reads up to the terminating null, so the arguments must be
    // null-terminated, as the u"" literals below are.
    const auto text = [this](const char16_t* chinese, const char16_t* english) {
        return vantroText(language, QString::fromUtf16(chinese), QString::fromUtf16(english));
    };
    // There is no default label, so compilers that warn about unhandled enumerators can point out
    // a category that has no text yet.
    switch (category) {
    case Category::microphone:
        return text(u"麦克风不可用", u"Microphone unavailable");
    case Category::audioSample:
        return text(u"未检测到有效语音", u"No speech detected");
    case Category::network:
        return text(u"网络连接失败", u"Network error");
    case Category::authentication:
        return text(u"认证失败", u"Authentication failed");
    case Category::permissionOrModel:
        return text(u"权限或模型不可用", u"Permission or model unavailable");
    case Category::rateLimit:
        return text(u"请求过于频繁", u"Rate limit reached");
    case Category::invalidRequest:
        return text(u"请求配置无效", u"Invalid request");
    case Category::incompatibleResponse:
        return text(u"服务响应不兼容", u"Incompatible response");
    }
    // A value that matches no case gets the same wording as incompatibleResponse, so the user
    // still sees a message and not a blank.
    return text(u"服务响应不兼容", u"Incompatible response");
}

} // namespace vantro
