// The fixed texts of the product's screens, the shortcut editor's messages and the texts of
// a result being written again.
#include "Product/ProductPresentation.h"

namespace vantro {
namespace {

// Picks one of two fixed literals by language. It lives in the unnamed namespace, so it does not
// clash with the helper of the same name that the onboarding texts use.
QString text(VantroLanguage language, const char16_t* chinese, const char16_t* english)
{
    return vantroText(language, QString::fromUtf16(chinese), QString::fromUtf16(english));
}

// Gathers the sign-in form's wording. Agree, serviceTerms, conjunction and privacyPolicy are
// pieces of one sentence, "Agree to Terms of Service and Privacy Policy", kept apart and without
// spaces between them, so a change to one must still read well with the others.
ProductScreenTexts::Login loginTexts(VantroLanguage language)
{
    // Designated initializers must follow the order in which the struct declares its fields. A
    // field left out still compiles and comes out as an empty QString, so a new field needs its
    // line here.
    return {
        .headline = text(language, u"有想法就要\n说出来", u"Just say it\nout loud"),
        .tagline = text(language, u"说话，比打字更快", u"Talk — faster than typing"),
        .shortcutChipLead
        = text(language, u"说话，比打字更快。快捷键 ", u"Talk faster than typing. Shortcut "),
        .phonePlaceholder = text(language, u"请输入手机号", u"Enter phone number"),
        .codePlaceholder = text(language, u"输入 6 位验证码", u"Enter 6-digit code"),
        .codeDescription
        = text(language, u"请输入短信中的 6 位验证码", u"Enter the six-digit code from the text message"),
        .agree = text(language, u"同意", u"Agree to"),
        .serviceTerms = text(language, u"《服务条款》", u"Terms of Service"),
        .conjunction = text(language, u"和", u"and"),
        .privacyPolicy = text(language, u"《隐私说明》", u"Privacy Policy"),
        .signIn = text(language, u"登录", u"Log In"),
        .signingIn = text(language, u"正在登录…", u"Signing in…"),
        .agreed = text(language, u"已同意", u"Agreed"),
        .notAgreed = text(language, u"未同意", u"Not agreed"),
    };
}

// The three footer texts also form one sentence around a link: "If already configured, click",
// "Check Configuration", "for the latest status."
ProductScreenTexts::Home homeTexts(VantroLanguage language)
{
    return {
        .microphoneSetupTitle = text(language, u"麦克风配置", u"Microphone Setup"),
        .microphoneSetupAction = text(language, u"授权麦克风", u"Allow Microphone"),
        .microphoneSetupDetail = text(language, u"麦克风权限用来收听语音", u"For voice recognition"),
        .accessibilitySetupTitle = text(language, u"辅助功能配置", u"Accessibility Setup"),
        .accessibilitySetupAction = text(language, u"授权辅助功能", u"Allow Accessibility"),
        .accessibilitySetupDetail
        = text(language, u"辅助功能权限用来输入文字", u"For inserting recognized text"),
        .modeNote = text(language, u"智能整理可通过大模型将所说内容根据语境将文字内容进行适当调整",
            u"Smart Format uses AI to refine spoken content based on context"),
        .footerLeadIn = text(language, u"如果已配置可点击", u"If already configured, click"),
        .footerLink = text(language, u"检查配置", u"Check Configuration"),
        .footerClosing = text(language, u"获取最新配置信息。", u"for the latest status."),
        .modePicker = text(language, u"听写模式", u"Dictation mode"),
        .permissionGranted = text(language, u"已开启", u"Enabled"),
    };
}

// The limit comes in as a parameter; screenTexts passes maximumShortcutKeys, the constant that
// shortcutValidationMessage also quotes. The guidance and the refusal therefore name the same
// number.
ProductScreenTexts::ShortcutEditor shortcutEditorTexts(VantroLanguage language, int maximumKeys)
{
    // The modifier keys by the names a Linux keyboard gives them.
    const QString keys = QString::number(maximumKeys);
    // Only the guidance contains a runtime value and so is put together by hand: with a limit of 3
    // the English begins "Use at most 3 keys and include Ctrl".
    return {
        .title = text(language, u"修改快捷键", u"Change Shortcut"),
        .currentShortcut = text(language, u"当前快捷键", u"Current Shortcut"),
        .cancel = text(language, u"取消", u"Cancel"),
        .save = text(language, u"保存", u"Save"),
        .retrySave = text(language, u"重试保存", u"Retry Save"),
        .guidance = vantroText(language,
            QStringLiteral("普通组合键最多同时按下 ") + keys
                + QStringLiteral(
                    " 个按键，且需包含 Ctrl、Alt、Shift 或 Super。Fn 组合、裸键和 Shift-only 不可用。"),
            QStringLiteral("Use at most ") + keys
                + QStringLiteral(
                    " keys and include Ctrl, Alt, Shift, or Super. Fn combinations, bare keys, and "
                    "Shift-only shortcuts are unavailable.")),
        .noCurrentShortcut = text(language, u"未设置", u"Not set"),
    };
}

} // namespace

// Builds the complete set anew on every call, so after a change of language the caller has to ask
// for it again; texts it already holds do not change.
ProductScreenTexts ProductPresentation::screenTexts(VantroLanguage language)
{
    // The first entry is crossed over on purpose: the Chinese screen shows "English" and the
    // English screen shows "中文", each naming the language one can switch to. The texts ending in
    // "Lead" keep a trailing space for what follows them.
    return {
        .otherLanguage = text(language, u"English", u"中文"),
        .login = loginTexts(language),
        .home = homeTexts(language),
        .settingsMenu = {
            .aiServices = text(language, u"AI 识别服务", u"AI Services"),
            .shortcut = text(language, u"快捷键", u"Shortcut"),
            .dictionary = text(language, u"词典", u"Dictionary"),
            .about = text(language, u"关于 Vantro", u"About Vantro"),
        },
        .onboarding = {
            .changeShortcut = text(language, u"更换快捷键", u"Change Shortcut"),
            .next = text(language, u"下一步", u"Next"),
        },
        .shortcutEditor = shortcutEditorTexts(language, maximumShortcutKeys),
        .sessionInterruption = {
            .stopped = text(language, u"Vantro 已停止", u"Vantro Stopped"),
            .needsLogin = text(language, u"Vantro 需要登录", u"Vantro Needs Login"),
            .notLoggedIn = text(language, u"未登录", u"Not Logged In"),
        },
        .launch = {
            .preparing = text(language, u"正在准备 Vantro…", u"Preparing Vantro…"),
            .notConfiguredTitle = text(language, u"服务尚未配置", u"Service Not Configured"),
            .notConfiguredDetail = text(language, u"请完成 Vantro 云服务地址配置后重新打开应用。",
                u"Configure the Vantro service address, then reopen the app."),
        },
        .trayPanel = {
            .open = text(language, u"打开 Vantro", u"Open Vantro"),
            .quit = text(language, u"退出 Vantro", u"Quit Vantro"),
        },
        .resultFallback = {
            .heading = text(language, u"文字还在，你可以重新写入。", u"Your text is still here"),
            .close = text(language, u"关闭", u"Close"),
            .copy = text(language, u"复制并关闭", u"Copy & Close"),
            .copied = text(language, u"已复制并关闭", u"Copied & Closed"),
            .reinsert = text(language, u"重新写入", u"Reinsert"),
        },
        .dialog = {
            .cancel = text(language, u"取消", u"Cancel"),
            .recheck = text(language, u"重新检查授权", u"Recheck"),
            .close = text(language, u"关闭", u"Close"),
        },
        .keycapLead = text(language, u"快捷键 ", u"Shortcut "),
        .welcomeLead = text(language, u"欢迎使用 ", u""),
        .welcome = text(language, u"欢迎使用 Vantro", u"Welcome to Vantro"),
    };
}

// Builds the two parts separately and joins them only when both exist. Version 1.0.0 and build 1
// give "Version 1.0.0 (build 1)", the version alone "Version 1.0.0", and the build alone "build
// 1".
QString ProductPresentation::aboutVersion(const QString& version, const QString& build, VantroLanguage language)
{
    const QString builtAs = build.isEmpty()
        ? QString()
        : vantroText(language, QStringLiteral("构建 ") + build, QStringLiteral("build ") + build);
    // With no version, the build part is the whole answer; it is itself empty when the build is
    // empty too, which covers the case of neither.
    if (version.isEmpty())
        return builtAs;
    const QString named = vantroText(language, QStringLiteral("版本 ") + version, QStringLiteral("Version ") + version);
    // Returning here avoids an empty pair of brackets after the version.
    if (builtAs.isEmpty())
        return named;
    // Chinese takes full-width brackets with no space before them, English a space and ordinary
    // ones, so the joining is done per language.
    return vantroText(language, named + QStringLiteral("（") + builtAs + QStringLiteral("）"),
        named + QStringLiteral(" (") + builtAs + QStringLiteral(")"));
}

// The order of the checks sets the priority: a running request hides the countdown, and the
// countdown hides the plain title.
QString ProductPresentation::requestCodeTitle(
    bool requesting, qint64 resendSecondsRemaining, VantroLanguage language)
{
    if (requesting)
        return text(language, u"获取中…", u"Getting…");
    // Zero and negative values both mean that the delay is over, so a countdown that has passed
    // its end does not show "Retry in 0s".
    if (resendSecondsRemaining < 1)
        return text(language, u"获取验证码", u"Get Code");
    // Uses the shared wait format, so 45 seconds gives "Retry in 45s" and 125 seconds "Retry in 2m
    // 05s". The Chinese puts the duration first, which is why the two sentences are joined
    // differently.
    const QString duration = retryDuration(resendSecondsRemaining, language);
    return vantroText(language, duration + QStringLiteral("后重试"), QStringLiteral("Retry in ") + duration);
}

QString ProductPresentation::dictationModeTitle(DictationMode mode, VantroLanguage language)
{
    // Every mode other than smart is titled Verbatim, so another mode added to the enum would get
    // that title until it is handled here.
    return mode == DictationMode::smart ? text(language, u"智能整理", u"Formatted")
                                        : text(language, u"逐字记录", u"Verbatim");
}

QString ProductPresentation::shortcutValidationMessage(
    ProductShortcut::ValidationError error, VantroLanguage language)
{
    using Error = ProductShortcut::ValidationError;
    // Only the message about too many keys uses this number.
    const QString keys = QString::number(maximumShortcutKeys);
    switch (error) {
    case Error::emptyModifiers:
        return text(language, u"裸键不安全", u"Bare keys are unsafe");
    case Error::duplicateModifiers:
        return text(language, u"重复修饰键无效", u"Duplicate modifiers are invalid");
    case Error::shiftOnly:
        return text(language, u"Shift-only 不安全", u"Shift-only is unsafe");
    case Error::functionKeyCombination:
        return text(language, u"Fn 组合暂不支持", u"Fn combinations are not supported");
    case Error::standaloneModifierCombination:
        return text(language, u"独立修饰键组合无效", u"Modifier-only shortcuts are invalid");
    case Error::emptyKeyDisplayName:
        return text(language, u"空主键无效", u"An empty main key is invalid");
    case Error::tooManyPhysicalKeys:
        return vantroText(language, QStringLiteral("最多支持同时按下 ") + keys + QStringLiteral(" 个按键"),
            QStringLiteral("Use no more than ") + keys + QStringLiteral(" keys at once"));
    }
    // Reached only for a value outside the listed errors, and gives an empty string.
    return {};
}

std::optional<QString> ProductPresentation::shortcutCapturePrompt(
    ProductShortcutEditorState state, VantroLanguage language)
{
    switch (state) {
    case ProductShortcutEditorState::current:
        return text(language, u"按下新的快捷键", u"Press a new shortcut");
    case ProductShortcutEditorState::waiting:
        return text(language, u"请按下新的快捷键…", u"Press a new shortcut…");
    // Covers captured, conflict, unavailable, unsupported and saveFailed, where the field shows
    // the recorded shortcut. A newly added state also ends up here without a compiler warning.
    default:
        return std::nullopt;
    }
}

// Unlike shortcutCapturePrompt, this has a line for every listed state; current and waiting
// therefore show both a prompt and a hint.
QString ProductPresentation::shortcutCaptureHint(ProductShortcutEditorState state, VantroLanguage language)
{
    using State = ProductShortcutEditorState;
    switch (state) {
    case State::current:
        return text(language, u"点击此处开始录入", u"Click here to start recording");
    case State::waiting:
        return text(language, u"按 Esc 可取消", u"Press Esc to cancel");
    // Capturing a combination does not change the active shortcut; the hint tells the user that
    // saving does.
    case State::captured:
        return text(language, u"保存成功后才会生效", u"Takes effect only after saving");
    case State::conflict:
        return text(
            language, u"已被占用，重新设置新的快捷键。", u"Already in use — please set a new shortcut.");
    case State::unavailable:
        return text(language, u"不安全，重新设置新的快捷键。", u"Unsafe — please set a new shortcut.");
    case State::unsupported:
        return text(
            language, u"暂不支持，重新设置新的快捷键。", u"Not supported — please set a new shortcut.");
    case State::saveFailed:
        return text(language, u"未能保存到本机，重新设置新的快捷键。",
            u"Failed to save locally — please set a new shortcut.");
    }
    return {};
}

// Only the title and the detail depend on the step. The Write label, the visual state and the
// missing claim are the same in both.
OverlayPresentation ProductPresentation::reinsertion(bool confirming, VantroLanguage language)
{
    OverlayPresentation presentation;
    presentation.title = confirming ? text(language, u"重新写入 · 2/2", u"Reinsert · 2/2")
                                    : text(language, u"重新写入 · 1/2", u"Reinsert · 1/2");
    presentation.detail = confirming
        ? text(language, u"已定位输入位置，点击写入", u"Text field detected. Click Write.")
        : text(language, u"请点击可输入文字的位置", u"Click in a text field");
    // Set in the first step as well, where the text still asks for a click in a text field; the
    // label alone does not mean that writing is possible yet.
    presentation.actionLabel = text(language, u"写入", u"Write");
    presentation.visualState = OverlayVisualState::inserting;
    // Nothing has been written in either step, so the HUD must not report success.
    presentation.claimsInsertionCompleted = false;
    return presentation;
}

} // namespace vantro
