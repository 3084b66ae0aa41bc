/*
 * Turns the product's state into the texts and flags its screens show, in Chinese or English. The
 * functions keep no state of their own: the result follows from the arguments, so a caller asks
 * again after a change of state or language. Overlay texts go through hud(), which fills the
 * common fields, and the menu reuses overlay() for a dictation that is neither idle nor completed.
 * Permission repairs are offered one at a time, in a fixed order.
 */
#include "Product/ProductPresentation.h"

#include <algorithm>

namespace vantro {
namespace {

// For fixed literals, Chinese first. fromUtf16() reads up to the terminating zero, so both
// literals must be zero-terminated UTF-16. Texts with a value inside, such as the shortcut's name,
// are put together as QStrings and go to vantroText() directly.
QString text(VantroLanguage language, const char16_t* chinese, const char16_t* english)
{
    return vantroText(language, QString::fromUtf16(chinese), QString::fromUtf16(english));
}

// Below 10 with a leading "0".
QString twoDigit(qint64 value)
{
    // 5 gives "05" and 42 gives "42". The callers pass remainders from 0 to 59, so two digits are
    // enough.
    return value < 10 ? QStringLiteral("0") + QString::number(value) : QString::number(value);
}

// Each text comes as a Chinese and English pair, in that order; swapped arguments would still
// compile. Without action texts the action label is empty. Fields not set here, such as
// claimsInsertionCompleted, keep the defaults of OverlayPresentation.
OverlayPresentation hud(VantroLanguage language, const char16_t* titleZh, const char16_t* titleEn,
    const char16_t* detailZh, const char16_t* detailEn, OverlayVisualState visualState,
    const char16_t* actionZh = u"", const char16_t* actionEn = u"", bool cancellable = false)
{
    OverlayPresentation presentation;
    presentation.title = text(language, titleZh, titleEn);
    presentation.detail = text(language, detailZh, detailEn);
    presentation.actionLabel = text(language, actionZh, actionEn);
    presentation.visualState = visualState;
    // The label is set only for a dictation that can still be cancelled; in the other states it
    // keeps its default.
    if (cancellable)
        presentation.cancellationAccessibilityLabel
            = text(language, u"取消本次听写", u"Cancel this dictation");
    return presentation;
}

// Failures the user can do something specific about get their own words and, for some, an action.
// The others share the general text at the end.
OverlayPresentation failure(DictationFailure failure, VantroLanguage language)
{
    switch (failure) {
    case DictationFailure::targetUnavailable:
        return hud(language, u"暂时不可用", u"Temporarily Unavailable", u"请先点击可输入文字的位置",
            u"Click on a text input field first", OverlayVisualState::unavailable);
    case DictationFailure::microphoneCalibrationRequired:
        return hud(language, u"需要校准麦克风", u"Microphone Setup Required",
            u"请打开 Vantro 完成近距离语音校准", u"Open Vantro to complete microphone setup",
            OverlayVisualState::unavailable, u"打开 Vantro", u"Open Vantro");
    case DictationFailure::inputDeviceChanged:
        return hud(language, u"输入设备已变化", u"Input Device Changed", u"请打开 Vantro 检查麦克风",
            u"Open Vantro to check the microphone", OverlayVisualState::unavailable, u"打开 Vantro",
            u"Open Vantro");
    case DictationFailure::nearSpeechNotDetected:
        return hud(language, u"未检测到近距离语音", u"No Clear Voice Detected",
            u"未检测到足够清晰的近距离语音", u"Move closer to the microphone and try again",
            OverlayVisualState::failed, u"重试", u"Retry");
    case DictationFailure::billingQuotaExhausted:
        return hud(language, u"默认服务时长已用完", u"Default Service Time Used Up",
            u"请查看用量或使用自定义 AI", u"Review usage or use a custom AI service",
            OverlayVisualState::failed);
    // Listed one by one instead of under a default, so that compilers can warn when a new failure
    // has not been given a text or put in this group.
    case DictationFailure::captureUnavailable:
    case DictationFailure::serviceUnavailable:
    case DictationFailure::tooManyRequests:
    case DictationFailure::protocolViolation:
    case DictationFailure::audioLimitExceeded:
    case DictationFailure::finalTimeout:
        break;
    }
    return hud(language, u"暂时不可用", u"Temporarily Unavailable", u"听写失败，请稍后重试",
        u"Dictation failed — please try again", OverlayVisualState::failed);
}

} // namespace

// Limits a wait to the range from 0 to maximumWaitSeconds: -5 becomes 0, and a value above the
// maximum becomes the maximum.
qint64 ProductPresentation::saturatedWaitSeconds(qint64 seconds)
{
    return std::clamp<qint64>(seconds, 0, maximumWaitSeconds);
}

// `shortcut` is read only in the idle state and `usedVerbatimFallback` only in the completed one;
// for the other states their values make no difference. menu() relies on this.
OverlayPresentation ProductPresentation::overlay(const DictationState& state, const ProductShortcut& shortcut,
    bool usedVerbatimFallback, VantroLanguage language)
{
    switch (state.kind()) {
    case DictationState::Kind::idle: {
        const QString name = shortcut.displayName();
        // hud() takes fixed literals, so the detail is left empty here and filled in below, where
        // the shortcut's name can be inserted.
        OverlayPresentation presentation
            = hud(language, u"已就绪", u"Ready", u"", u"", OverlayVisualState::completed, u"开始", u"Start");
        presentation.detail
            = vantroText(language, QStringLiteral("按一次 ") + name + QStringLiteral(" 开始说话"),
                QStringLiteral("Press ") + name + QStringLiteral(" once to start"));
        return presentation;
    }
    // From starting to organizing the overlay carries the cancellation label, set by the last
    // argument. Inserting passes none, as the text is already being written by then.
    case DictationState::Kind::starting:
        return hud(language, u"正在连接", u"Connecting", u"正在连接 Vantro 云服务",
            u"Connecting to Vantro cloud service", OverlayVisualState::starting, u"", u"", true);
    case DictationState::Kind::listening:
        return hud(language, u"正在聆听", u"Listening", u"再按快捷键结束聆听",
            u"Press shortcut again to stop", OverlayVisualState::listening, u"", u"", true);
    case DictationState::Kind::finalizing:
        return hud(language, u"正在整理", u"Formatting", u"正在优化断句与表达",
            u"Refining punctuation and phrasing", OverlayVisualState::finalizing, u"", u"", true);
    // Same words as finalizing, but a visual state of its own, so the overlay can tell the two
    // apart while the text stays still.
    case DictationState::Kind::organizing:
        return hud(language, u"正在整理", u"Formatting", u"正在优化断句与表达",
            u"Refining punctuation and phrasing", OverlayVisualState::organizing, u"", u"", true);
    case DictationState::Kind::inserting:
        return hud(language, u"正在写入", u"Writing", u"正在写入原输入位置",
            u"Writing to the original input position", OverlayVisualState::inserting);
    // Only this state claims a completed insertion, with either text. The 1.5 seconds are part of
    // the literal, so a change to the time the overlay stays up has to be made in both languages
    // here too.
    case DictationState::Kind::completed: {
        OverlayPresentation presentation = usedVerbatimFallback
            ? hud(language, u"已完成", u"Done", u"已使用逐字结果", u"Verbatim result used",
                OverlayVisualState::completed)
            : hud(language, u"已完成", u"Done", u"已写入 · 1.5 秒后收起", u"Written · Dismissing in 1.5s",
                OverlayVisualState::completed);
        presentation.claimsInsertionCompleted = true;
        return presentation;
    }
    case DictationState::Kind::resultFallback:
        return hud(language, u"需要处理", u"Action Required", u"文字已保留，请查看兜底窗口",
            u"Text retained — open the fallback window", OverlayVisualState::resultFallback, u"查看",
            u"View");
    case DictationState::Kind::unavailable:
        return hud(language, u"需要设置", u"Setup Required", u"请先完成必要设置", u"Complete setup first",
            OverlayVisualState::unavailable, u"设置", u"Setup");
    case DictationState::Kind::failed:
        return failure(state.failure(), language);
    }
    // Reached only when the state's kind is none of the enumerators; the general failure text is
    // shown then, so the overlay is not left empty.
    return failure(DictationFailure::serviceUnavailable, language);
}

// Kept apart from overlay() because a cancellation is not one of the dictation states handled
// there. It has neither an action nor a cancellation label.
OverlayPresentation ProductPresentation::cancellation(VantroLanguage language)
{
    return hud(language, u"已取消", u"Canceled", u"未写入任何内容", u"Nothing was written",
        OverlayVisualState::cancelled);
}

// Shows at most two units. In English 45 gives "45s", 125 gives "2m 05s" and 3725 gives "1h 02m".
// The first unit has no leading zero, the second always has two digits.
QString ProductPresentation::retryDuration(qint64 seconds, VantroLanguage language)
{
    // A negative wait is shown as 0 seconds; the divisions and remainders below then never see a
    // negative number.
    const qint64 s = std::max<qint64>(seconds, 0);
    if (s < 60)
        return vantroText(language, QString::number(s) + QStringLiteral(" 秒"), QString::number(s) + u's');
    if (s < 3600) {
        const QString minutes = QString::number(s / 60);
        const QString rest = twoDigit(s % 60);
        return vantroText(language, minutes + QStringLiteral(" 分 ") + rest + QStringLiteral(" 秒"),
            minutes + QStringLiteral("m ") + rest + u's');
    }
    // From one hour on the seconds are cut off, not rounded: 3600 gives "1h 00m" and 7199 gives
    // "1h 59m", up to 59 seconds less than the real wait.
    const QString hours = QString::number(s / 3600);
    const QString minutes = twoDigit((s % 3600) / 60);
    return vantroText(language, hours + QStringLiteral(" 小时 ") + minutes + QStringLiteral(" 分"),
        hours + QStringLiteral("h ") + minutes + u'm');
}

QString ProductPresentation::homeStatus(
    const ProductPermissionSnapshot& permissions, const DictationState& dictation, VantroLanguage language)
{
    // Permissions alone are not enough: a dictation that reports itself unavailable also turns the
    // status to needing setup.
    if (permissions.isFullyReady() && dictation.kind() != DictationState::Kind::unavailable)
        return text(language, u"Vantro 已就绪", u"Vantro Ready");
    return text(language, u"Vantro 需要设置", u"Vantro Needs Setup");
}

// The status line comes from homeStatus() and depends on permissions and dictation; the headline
// and instruction depend on the permissions alone. The shortcut and device names are passed
// through as given, so the caller supplies them ready for display, for the device with
// microphoneDeviceName().
HomePresentation ProductPresentation::home(const ProductPermissionSnapshot& permissions,
    const DictationState& dictation, DictationMode mode, const QString& shortcutDisplayName,
    const QString& microphoneDeviceName, VantroLanguage language)
{
    HomePresentation presentation;
    presentation.status = homeStatus(permissions, dictation, language);
    if (permissions.isFullyReady()) {
        presentation.headline = text(language, u"随时说 直接写", u"Speak Anytime, Write Directly");
        presentation.instruction = text(language, u"在任意输入框按下快捷键开始说话",
            u"Press the shortcut in any text field to start speaking");
    } else {
        presentation.headline = text(language, u"还差一步 就能开始", u"One more step to get started");
        presentation.instruction = text(language, u"请完成以下授权设置，即可正常使用。",
            u"Please complete the following permissions to get started.");
    }
    presentation.shortcutDisplayName = shortcutDisplayName;
    presentation.microphoneDeviceName = microphoneDeviceName;
    // The order here is the order of the list. Each entry pairs a label with the setup state from
    // the snapshot, whether ready or not, so the list has the same four entries at any time.
    presentation.items = {
        { text(language, u"麦克风", u"Microphone"), permissions.microphone },
        { text(language, u"辅助功能", u"Accessibility"), permissions.accessibility },
        { text(language, u"快捷键", u"Shortcut"), permissions.hotkey },
        { text(language, u"语音测试", u"Voice Test"), permissions.voiceTest },
    };
    presentation.selectedMode = mode;
    // The mode is locked from starting to inserting, so it cannot be switched on the home screen
    // under a running dictation. The default leaves it selectable, which means a new kind of
    // running state has to be added to the cases above to lock it.
    switch (dictation.kind()) {
    case DictationState::Kind::starting:
    case DictationState::Kind::listening:
    case DictationState::Kind::finalizing:
    case DictationState::Kind::organizing:
    case DictationState::Kind::inserting:
        presentation.modeSelectionEnabled = false;
        break;
    default:
        presentation.modeSelectionEnabled = true;
        break;
    }
    return presentation;
}

QString ProductPresentation::microphoneDeviceName(
    const MicrophoneCalibrationPhase& phase, VantroLanguage language)
{
    // Trimming serves only the test for a blank name: "  " falls back to the general text, while "
    // USB Mic " is returned with its spaces. After a failed calibration the phase's name is not
    // used, even if it has one.
    if (phase.kind() != MicrophoneCalibrationPhase::Kind::failed && !phase.deviceName().trimmed().isEmpty())
        return phase.deviceName();
    return text(language, u"当前输入设备", u"Current input device");
}

// Describes one repair at a time, the microphone before accessibility. With both off the
// microphone comes first, and accessibility follows once the microphone no longer needs setup. No
// value means there is nothing to repair, which is what ProductPermissionFlow::repairNeeded()
// tests. The voice test is not looked at, so an unfinished one raises no repair.
std::optional<PermissionRepairPresentation> ProductPresentation::permissionRepair(
    const ProductPermissionSnapshot& permissions, VantroLanguage language, bool accessibilitySettingsUnavailable,
    bool microphoneSettingsUnavailable)
{
    PermissionRepairPresentation presentation;
    bool settingsUnavailable = false;
    if (permissions.microphone == ProductSetupState::needsSetup) {
        settingsUnavailable = microphoneSettingsUnavailable;
        presentation.permission = ProductPermissionKind::microphone;
        presentation.title = text(language, u"麦克风权限已关闭", u"Microphone Access Is Off");
        presentation.detail = text(language, u"在系统设置中允许 Vantro 使用麦克风，才能继续听写。",
            u"Allow Vantro to use the microphone in System Settings to continue dictation.");
    } else if (permissions.accessibility == ProductSetupState::needsSetup
        || permissions.hotkey == ProductSetupState::needsSetup) {
        // A missing shortcut has no repair of its own: it is presented as accessibility, and so
        // uses that permission's settings flag as well.
        settingsUnavailable = accessibilitySettingsUnavailable;
        presentation.permission = ProductPermissionKind::accessibility;
        presentation.title = text(language, u"需要恢复辅助功能权限", u"Accessibility Access Required");
        // In a session without accessibility support no setting would help, so the text sends the
        // user to an X11 session instead.
        presentation.detail = permissions.accessibilitySessionSupported
            ? text(language, u"在系统设置中允许 Vantro 控制电脑，才能响应快捷键并写入文字。",
                u"Allow Vantro in System Settings so it can use the shortcut and insert text.")
            : text(language, u"当前桌面会话不支持辅助功能与全局快捷键，请改用 X11 会话登录后再使用 Vantro。",
                u"This desktop session doesn’t support accessibility or global shortcuts. Log in with an X11 "
                u"session to use Vantro.");
    } else {
        return std::nullopt;
    }
    presentation.action = text(language, u"打开系统设置", u"Open Settings");
    // The guidance replaces the detail and action chosen above, including the X11 text, while
    // title and permission stay. The recheck offer is withdrawn along with them.
    if (settingsUnavailable) {
        const PermissionSettingsGuidance guidance = settingsGuidance(presentation.permission, permissions, language);
        presentation.detail = guidance.detail;
        presentation.action = guidance.action;
        presentation.offersRecheck = false;
    }
    return presentation;
}

SessionInterruptionPresentation ProductPresentation::sessionInterruption(
    ProductSessionInterruption interruption, VantroLanguage language)
{
    switch (interruption) {
    case ProductSessionInterruption::expired:
        return { text(language, u"登录状态已过期", u"Login session expired"),
            text(language, u"重新登录后可继续使用", u"Log in again to continue"),
            text(language, u"重新登录", u"Log In Again") };
    case ProductSessionInterruption::replaced:
        // Only a replaced session sets the fourth field to true; the other two leave it at its
        // default.
        return { text(language, u"账号已在其他设备登录", u"Account logged in on another device"),
            text(language, u"重新登录后可继续使用", u"Log in again to continue"),
            text(language, u"重新登录", u"Log In Again"), true };
    case ProductSessionInterruption::accountDisabled:
        break;
    }
    // Serves the disabled account and also a value that is none of the enumerators. Its button
    // leads back to the login instead of promising that a new login will help.
    return { text(language, u"账号已停用", u"Account disabled"),
        text(language, u"此账号当前无法使用，请联系支持人员",
            u"This account is unavailable. Please contact support."),
        text(language, u"返回登录", u"Back to Login") };
}

// `readyStatus` is used only in the ready phase, and there only while the dictation is idle or
// completed. Height and brand mark are the same in each phase, and the status kind starts as
// attention, so a phase that differs has to set it itself.
ProductMenuPresentation ProductPresentation::menu(const ProductPhase& phase, const QString& readyStatus,
    const DictationState& dictation, VantroLanguage language)
{
    ProductMenuPresentation presentation;
    presentation.panelHeight = 220;
    presentation.showsBrandMark = true;
    presentation.statusKind = ProductMenuStatusKind::attention;
    switch (phase.kind()) {
    case ProductPhase::Kind::launching:
        presentation.statusTitle = text(language, u"正在准备", u"Vantro Is Starting");
        presentation.statusDetail = text(language, u"正在准备本机体验", u"Preparing Vantro");
        break;
    case ProductPhase::Kind::signedOut:
        presentation.statusTitle = text(language, u"未登录", u"Vantro Needs Login");
        presentation.statusDetail = text(language, u"打开 Vantro 完成登录", u"Open Vantro to log in");
        break;
    case ProductPhase::Kind::onboarding:
        presentation.statusTitle = text(language, u"Vantro 需要设置", u"Vantro Needs Setup");
        presentation.statusDetail
            = text(language, u"完成设置即可开始听写", u"Complete setup to start dictation");
        presentation.statusKind = ProductMenuStatusKind::success;
        break;
    case ProductPhase::Kind::sessionInterruption:
        presentation.statusTitle = text(language, u"Vantro 需要登录", u"Vantro Needs Login");
        presentation.statusDetail = text(language, u"打开 Vantro 重新登录", u"Open Vantro to log in again");
        break;
    case ProductPhase::Kind::setupUnavailable:
        presentation.statusTitle = text(language, u"Vantro 需要设置", u"Vantro Needs Setup");
        presentation.statusDetail = text(language, u"服务尚未配置", u"Service Not Configured");
        break;
    case ProductPhase::Kind::ready: {
        presentation.statusKind = ProductMenuStatusKind::success;
        // A finished dictation reads like an idle one here, so the menu goes straight back to the
        // caller's ready text and does not repeat the overlay's short-lived completion message.
        if (dictation.kind() == DictationState::Kind::idle
            || dictation.kind() == DictationState::Kind::completed) {
            presentation.statusTitle = readyStatus;
            presentation.statusDetail = text(language, u"可以开始听写", u"Ready to start dictation");
            break;
        }
        // The default shortcut and the false are only placeholders: overlay() reads them for idle
        // and completed, and both were handled above. If another state comes to use them, the real
        // values have to be passed in here.
        const OverlayPresentation hudPresentation
            = overlay(dictation, ProductShortcut::defaultFn(), false, language);
        presentation.statusTitle = hudPresentation.title;
        // While listening, the overlay's detail tells the user to press the shortcut again; the
        // menu says what is happening instead. The other states take over the overlay's detail
        // unchanged.
        presentation.statusDetail = dictation.kind() == DictationState::Kind::listening
            ? text(language, u"正在识别语音", u"Recognizing voice")
            : hudPresentation.detail;
        break;
    }
    }
    return presentation;
}

} // namespace vantro
