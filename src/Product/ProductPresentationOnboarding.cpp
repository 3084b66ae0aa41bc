// The onboarding steps and their progress spine.
#include "Product/ProductPresentation.h"

namespace vantro {
namespace {

// Shorthand for fixed texts: both literals become QStrings before vantroText picks one by
// language. fromUtf16 gets no length here, so it reads up to the terminating zero. Sentences with
// a runtime value in them call vantroText directly instead.
QString text(VantroLanguage language, const char16_t* chinese, const char16_t* english)
{
    return vantroText(language, QString::fromUtf16(chinese), QString::fromUtf16(english));
}

// Turns the step into an index and compares each of the four items with it. For accessibility the
// index is 1, so Microphone is complete, Accessibility is current, and Voice Test and Get Started
// are upcoming.
QList<OnboardingSpineItem> spine(ProductOnboardingStep step, VantroLanguage language)
{
    // How many of the four items lie before the current one; getStarted completes all.
    int current = 0;
    switch (step) {
    // The disclosure and the calibration have no item of their own; they count as part of the
    // microphone item, just as onboarding presents them as the microphone step.
    case ProductOnboardingStep::cloudDisclosure:
    case ProductOnboardingStep::microphone:
    case ProductOnboardingStep::microphoneCalibration:
        current = 0;
        break;
    case ProductOnboardingStep::accessibility:
        current = 1;
        break;
    case ProductOnboardingStep::voiceTest:
        current = 2;
        break;
    case ProductOnboardingStep::getStarted:
        // One past the last index, 3, so that no item equals it: all four come out complete and
        // none current. A value of 3 would leave Get Started marked as current.
        current = 4;
        break;
    }
    // The order here must match the indexes chosen in the switch above, and the loop's bound of 4
    // must match the number of titles.
    const QString titles[] = {
        text(language, u"麦克风", u"Microphone"),
        text(language, u"辅助功能", u"Accessibility"),
        text(language, u"语音测试", u"Voice Test"),
        text(language, u"开始使用", u"Get Started"),
    };
    QList<OnboardingSpineItem> items;
    for (int i = 0; i < 4; ++i) {
        const OnboardingSpineState state = i < current
            ? OnboardingSpineState::complete
            : (i == current ? OnboardingSpineState::current : OnboardingSpineState::upcoming);
        items.append({ titles[i], state });
    }
    return items;
}

// Accessibility is on but the shortcut cannot be registered (most often the Fn key, which
// few keyboards report to the system): choosing another shortcut becomes the step's action.
void presentShortcutChoice(
    OnboardingPresentation& presentation, const ProductShortcut& shortcut, VantroLanguage language)
{
    // Used only in the message for ordinary shortcuts; the Fn message names the key itself.
    const QString name = shortcut.displayName();
    // The step is about the shortcut now: its header says so, over the title that asks for one.
    presentation.status = text(language, u"设置 2 / 4 · 快捷键", u"Setup 2 / 4 · Shortcut");
    presentation.title = text(language, u"选择听写快捷键", u"Choose a Shortcut");
    // A missing Fn key is a matter of the keyboard, while any other shortcut is refused by the
    // desktop, so the two cases give different reasons. The second puts the shortcut's display
    // name into the sentence.
    presentation.detail = shortcut.key().kind() == ProductShortcut::Key::Kind::function
        ? text(language, u"这台电脑的键盘没有可用的 Fn 键，请另选一个快捷键。",
            u"This keyboard has no usable Fn key. Please choose another shortcut for dictation.")
        : vantroText(language,
            QStringLiteral("快捷键 ") + name + QStringLiteral(" 在此桌面上不可用，请另选一个。"),
            QStringLiteral("The shortcut ") + name
                + QStringLiteral(" can't be used on this desktop. Please choose another one."));
    presentation.cardTitle = text(language, u"听写快捷键", u"Dictation Shortcut");
    presentation.cardDetail
        = text(language, u"辅助功能已开启 · 还需选择快捷键", u"Accessibility on · Now pick a shortcut");
    presentation.primaryAction = text(language, u"选择快捷键", u"Choose Shortcut");
    // Replaces the permission request set by accessibilityStep. Without this the button would read
    // Choose Shortcut but still ask for a permission that is already granted.
    presentation.actionKind = OnboardingActionKind::chooseShortcut();
}

// Overwrites just the detail, the card's detail and the button's label. The title, footnote and
// actionKind stay as the step set them, so a button reading Check Again still makes the same
// permission request. Call it after the step's defaults are filled in, or they would overwrite the
// guidance.
void presentGuidance(OnboardingPresentation& presentation, const PermissionSettingsGuidance& guidance)
{
    presentation.detail = guidance.detail;
    presentation.cardDetail = guidance.cardDetail;
    presentation.primaryAction = guidance.action;
}

// Fills in the ordinary request first and then lets the guidance replace parts of it when the
// settings cannot be opened.
OnboardingPresentation microphoneStep(
    const ProductPermissionSnapshot& permissions, VantroLanguage language, bool settingsUnavailable)
{
    OnboardingPresentation presentation;
    // Fixed to microphone even when the caller asked for the disclosure or the calibration, so
    // whoever reads the step from the result sees one microphone step for all three.
    presentation.step = ProductOnboardingStep::microphone;
    presentation.status = text(language, u"设置 1 / 4 · 麦克风", u"Setup 1 / 4 · Microphone");
    presentation.title = text(language, u"允许使用麦克风", u"Allow Microphone Access");
    presentation.detail = text(language, u"Vantro 需要使用麦克风来收听语音，请在系统弹窗中点击\"允许\"。",
        u"Vantro needs microphone access to listen to your voice. Please click \"Allow\" in the system "
        u"dialog.");
    presentation.cardTitle = text(language, u"麦克风权限", u"Microphone Permission");
    // Any state other than ready reads as not authorized; the card makes no finer distinction.
    presentation.cardDetail = permissions.microphone == ProductSetupState::ready
        ? text(language, u"已授权 · 仅在主动听写时使用", u"Authorized · Used only during dictation")
        : text(language, u"未授权 · 点击进入系统设置", u"Not authorized · Click to open System Settings");
    presentation.primaryAction = text(language, u"打开系统设置", u"Open Settings");
    presentation.footnote = text(
        language, u"权限可随时在系统设置中关闭", u"Permissions can be revoked in System Settings anytime");
    presentation.actionKind = OnboardingActionKind::request(ProductPermissionKind::microphone);
    // Both conditions are needed: once the microphone is ready, a settingsUnavailable flag that is
    // still set must not bring back the advice to use a sound tool.
    if (permissions.microphone != ProductSetupState::ready && settingsUnavailable)
        presentGuidance(presentation,
            ProductPresentation::settingsGuidance(ProductPermissionKind::microphone, permissions, language));
    return presentation;
}

// Starts from the plain permission request and then adjusts it in one of two ways that exclude
// each other: permission granted but the shortcut unusable, or permission off with no settings
// panel to open. In the remaining cases the defaults stand.
OnboardingPresentation accessibilityStep(const ProductShortcut& shortcut,
    const ProductPermissionSnapshot& permissions, VantroLanguage language,
    bool accessibilitySettingsUnavailable)
{
    OnboardingPresentation presentation;
    presentation.step = ProductOnboardingStep::accessibility;
    presentation.status = text(language, u"设置 2 / 4 · 辅助功能", u"Setup 2 / 4 · Accessibility");
    presentation.title = text(language, u"允许写入当前光标", u"Allow Writing at Cursor");
    presentation.detail = text(language, u"Vantro 需要辅助功能权限，才能把识别结果写入正确位置。",
        u"Vantro needs Accessibility permission to insert recognized text at the correct position.");
    presentation.cardTitle = text(language, u"辅助功能权限", u"Accessibility Permission");
    // This text follows the permission alone; presentShortcutChoice or presentGuidance may replace
    // it further down.
    presentation.cardDetail = permissions.accessibility == ProductSetupState::ready
        ? text(language, u"已授权 · 仅用于写入识别结果", u"Authorized · Only used for inserting text")
        : text(language, u"未授权 · 仅用于写入识别结果", u"Not authorized · Only used for inserting text");
    presentation.primaryAction = text(language, u"打开系统设置", u"Open Settings");
    presentation.footnote = text(language, u"不会读取屏幕内容，也不会记录键盘输入",
        u"Does not read screen content or record keystrokes");
    // The button turns the accessibility bus on first and opens the settings only when
    // that was not enough.
    presentation.actionKind = OnboardingActionKind::request(ProductPermissionKind::accessibility);
    // Accessibility is checked before the shortcut, so the user is not asked for another shortcut
    // while the permission is still off. When it is ready, accessibilitySettingsUnavailable is
    // ignored.
    if (permissions.accessibility == ProductSetupState::ready) {
        // Only needsSetup leads to the shortcut choice. Any other hotkey state keeps the default
        // texts and the permission request.
        if (permissions.hotkey == ProductSetupState::needsSetup)
            presentShortcutChoice(presentation, shortcut, language);
    } else if (accessibilitySettingsUnavailable) {
        // Unlike the shortcut choice, this leaves actionKind alone, so pressing the button
        // requests accessibility again and thereby repeats the check.
        presentGuidance(presentation,
            ProductPresentation::settingsGuidance(ProductPermissionKind::accessibility, permissions, language));
    }
    return presentation;
}

// Builds the card as it looks before a test starts. While one runs, voiceTestStatus takes the
// cardDetail set here and returns it again for the idle state.
OnboardingPresentation voiceTestStep(const ProductShortcut& shortcut, VantroLanguage language)
{
    const QString name = shortcut.displayName();
    OnboardingPresentation presentation;
    presentation.step = ProductOnboardingStep::voiceTest;
    presentation.status = text(language, u"设置 3 / 4 · 语音测试", u"Setup 3 / 4 · Voice Test");
    presentation.title = text(language, u"说一句，试试看", u"Try Speaking Now");
    // The shortcut's name stands in the middle of the sentence, so each language is assembled
    // whole around it. The spaces next to the name belong to the literals and must be kept.
    presentation.detail = vantroText(language,
        QStringLiteral("按一次 ") + name + QStringLiteral(" 开始，再按一次结束，测试会通过悬浮窗反馈。"),
        QStringLiteral("Press ") + name
            + QStringLiteral(" once to start, press again to stop. Test results will be shown in the "
                             "floating window."));
    presentation.cardTitle = text(language, u"通过悬浮窗测试", u"Test via Floating Window");
    presentation.cardDetail = text(language, u"快捷键可在正式使用时变更", u"Shortcut can be changed later");
    presentation.primaryAction = text(language, u"跳过此步", u"Skip This Step");
    presentation.footnote
        = text(language, u"测试完成后即可开始使用 Vantro", u"You can start using Vantro after testing");
    // The button on this step skips the test; the test itself is started with the shortcut, as the
    // detail text says.
    presentation.actionKind = OnboardingActionKind::skipVoiceTest();
    return presentation;
}

// Needs neither the shortcut nor the permissions: the text says that setup is finished without
// checking it, so the caller decides when this step may be reached.
OnboardingPresentation getStartedStep(VantroLanguage language)
{
    OnboardingPresentation presentation;
    presentation.step = ProductOnboardingStep::getStarted;
    presentation.status = text(language, u"设置 4 / 4 · 开始使用", u"Setup 4 / 4 · Get Started");
    presentation.title = text(language, u"一切就绪", u"All Set");
    presentation.detail
        = text(language, u"Vantro 已配置完成，可以开始使用了。", u"Vantro is configured and ready to use.");
    presentation.cardTitle = text(language, u"Vantro 已准备好", u"Vantro Is Ready");
    presentation.cardDetail
        = text(language, u"更多内容进入状态中心查看", u"See more details in Status Center");
    presentation.primaryAction = text(language, u"进入状态中心", u"Status Center");
    presentation.footnote = text(language, u"之后可从系统托盘随时打开状态与设置",
        u"You can access status and settings from the system tray anytime");
    presentation.actionKind = OnboardingActionKind::completeOnboarding();
    return presentation;
}

} // namespace

// Chooses among three remedies: the sound tool for the microphone, an X11 session where the
// session does not support accessibility, and at-spi2-core otherwise. Both onboarding steps take
// their texts from here through presentGuidance.
PermissionSettingsGuidance ProductPresentation::settingsGuidance(
    ProductPermissionKind kind, const ProductPermissionSnapshot& permissions, VantroLanguage language)
{
    PermissionSettingsGuidance guidance;
    // Shared by all three remedies, since each of them is carried out outside the application and
    // then has to be checked again.
    guidance.action = text(language, u"重新检查", u"Check Again");
    if (kind == ProductPermissionKind::microphone) {
        // No usable input and no sound panel: the desktop's own sound tool is named instead.
        guidance.detail = text(language, u"无法打开声音设置，请在桌面自带的声音工具中选择并开启麦克风，然后重新检查。",
            u"Sound settings can't be opened here. Pick a microphone in your sound tool, then check again.");
        guidance.cardDetail
            = text(language, u"未授权 · 请在桌面的声音工具中设置", u"Not authorized · Set it up in your sound tool");
    } else if (!permissions.accessibilitySessionSupported) {
        guidance.detail = text(language, u"当前会话不是 X11 会话，请注销后选择 X11 会话登录。",
            u"This session has no X11 display. Sign out and choose an X11 (Xorg) session.");
        guidance.cardDetail = text(language, u"未开启 · 需要 X11 会话", u"Off · Needs an X11 session");
    } else {
        guidance.detail = text(language, u"无法开启辅助功能，请安装 at-spi2-core 后重新登录。",
            u"Accessibility couldn't be turned on. Install at-spi2-core, then sign out and back in.");
        guidance.cardDetail = text(language, u"未开启 · 需要 at-spi2-core", u"Off · Needs at-spi2-core");
    }
    return guidance;
}

// Lets one builder per step fill in the texts and then adds the two fields that do not depend on
// the builder. Each flag reaches only the step it belongs to, so a set microphone flag changes
// nothing on the accessibility step.
OnboardingPresentation ProductPresentation::onboarding(ProductOnboardingStep step,
    const ProductShortcut& shortcut, const ProductPermissionSnapshot& permissions, VantroLanguage language,
    bool accessibilitySettingsUnavailable, bool microphoneSettingsUnavailable)
{
    OnboardingPresentation presentation;
    switch (step) {
    case ProductOnboardingStep::cloudDisclosure:
    case ProductOnboardingStep::microphone:
    case ProductOnboardingStep::microphoneCalibration:
        presentation = microphoneStep(permissions, language, microphoneSettingsUnavailable);
        break;
    case ProductOnboardingStep::accessibility:
        presentation = accessibilityStep(shortcut, permissions, language, accessibilitySettingsUnavailable);
        break;
    case ProductOnboardingStep::voiceTest:
        presentation = voiceTestStep(shortcut, language);
        break;
    case ProductOnboardingStep::getStarted:
        presentation = getStartedStep(language);
        break;
    }
    // Set after the switch because the builders do not set it and the assignments above replace
    // the whole presentation; a value written earlier would be lost.
    presentation.shortcutDisplayName = shortcut.displayName();
    // Built from the requested step, not from presentation.step. For the calibration the two
    // differ, but both lead to the first spine item.
    presentation.spine = spine(step, language);
    return presentation;
}

} // namespace vantro

namespace vantro {

// Takes the normal HUD and rewrites it only for inserting and completed, the two states that would
// otherwise speak of writing into an application.
OverlayPresentation ProductPresentation::voiceTestOverlay(const DictationState& state,
    const ProductShortcut& shortcut, const QString& recognisedText, VantroLanguage language)
{
    // The fallback flag matters only for the completed state, whose title and detail are replaced
    // below, so false is enough here.
    OverlayPresentation presentation = overlay(state, shortcut, false, language);
    if (state.kind() != DictationState::Kind::inserting && state.kind() != DictationState::Kind::completed)
        return presentation;
    // The text lands nowhere: the HUD shows it, on one line.
    QString shown = state.kind() == DictationState::Kind::inserting ? state.text() : recognisedText;
    // Trims the ends and turns each inner run of whitespace, line breaks included, into one space:
    // "one\n  two" becomes "one two". Text made of whitespace alone becomes empty and gets the
    // line about no recognized words.
    shown = shown.simplified();
    presentation.title = text(language, u"测试成功", u"Test Succeeded");
    presentation.detail
        = shown.isEmpty() ? text(language, u"没有识别到文字", u"No words were recognized") : shown;
    // Set for inserting as well, so the test already looks finished at that point and does not
    // change its look when completed follows.
    presentation.visualState = OverlayVisualState::completed;
    presentation.claimsInsertionCompleted = false;
    // Inserting may have brought a cancel label from overlay; the test is shown as finished, so
    // there is nothing left to cancel.
    presentation.cancellationAccessibilityLabel = std::nullopt;
    return presentation;
}

} // namespace vantro

namespace vantro {

// Maps each engine state to one line for the card. Recognized words are returned as they are,
// without the whitespace clean-up that voiceTestOverlay does.
QString ProductPresentation::voiceTestStatus(const DictationState& state,
    const std::optional<QString>& resultText, const QString& cardDetail, VantroLanguage language)
{
    using Kind = DictationState::Kind;
    switch (state.kind()) {
    case Kind::idle:
        return cardDetail;
    case Kind::starting:
        return text(language, u"正在准备语音测试…", u"Preparing voice test…");
    case Kind::listening:
        // The general listening line stands only until the first partial words arrive.
        if (!state.snapshot().partialText.isEmpty())
            return state.snapshot().partialText;
        return text(language, u"正在聆听…", u"Listening…");
    case Kind::finalizing:
        return text(language, u"正在完成最后一段…", u"Finishing the last segment…");
    case Kind::organizing:
        return text(language, u"正在整理表达…", u"Refining your words…");
    case Kind::inserting:
    // Both states carry the finished text, so the words stay visible whether or not the engine
    // goes on to completed.
    case Kind::resultFallback:
        return state.text();
    case Kind::completed:
        // Tests whether a result was given, not whether it has any words: an empty string that is
        // present is shown as it is, and the success line appears only for nullopt.
        return resultText ? *resultText : text(language, u"测试成功", u"Test succeeded");
    case Kind::failed:
        return text(language, u"可以重新测试", u"You can try again");
    case Kind::unavailable:
        return text(language, u"语音服务暂不可用", u"Voice service is unavailable");
    }
    // Reached only for a value outside the listed kinds. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point out a newly added one.
    return cardDetail;
}

} // namespace vantro
