// The status centre, permission repair, session interruption and onboarding texts.
#include "Product/ProductPresentation.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Checks the texts and states that ProductPresentation builds for the home screen, the permission
// repair sheet, an interrupted session and the onboarding steps. Most tests walk a table of cases:
// a permission snapshot and sometimes a dictation state or shortcut go in, and the result is
// compared with literal texts in Chinese and English. The repair and onboarding tests are linked,
// because both screens must use the same guidance when no settings panel can be opened. The
// helpers below build the snapshots and choose the language; there is no mutable state shared
// between tests.
constexpr auto zh = VantroLanguage::simplifiedChinese;
constexpr auto en = VantroLanguage::english;
// Short names for the two setup states keep the snapshots readable as four columns: microphone,
// accessibility, hotkey and voice test.
constexpr auto ready = ProductSetupState::ready;
constexpr auto missing = ProductSetupState::needsSetup;

// Builds a snapshot from the four setup states and fixes the last member to true. Tests about a
// session without accessibility support clear accessibilitySessionSupported on the result. The
// arguments share one type, so swapping two of them still compiles and silently tests another
// case.
ProductPermissionSnapshot snapshot(ProductSetupState microphone, ProductSetupState accessibility,
    ProductSetupState hotkey, ProductSetupState voiceTest)
{
    return { microphone, accessibility, hotkey, voiceTest, true };
}

// Any language other than zh takes the English text, so a further entry in allVantroLanguages
// would be held to English here.
QString pick(VantroLanguage language, const char16_t* chinese, const char16_t* english)
{
    return QString::fromUtf16(language == zh ? chinese : english);
}

TEST(ProductPresentationScreensTest, HomeStatusLine)
{
    struct Case {
        const char* name;
        ProductPermissionSnapshot permissions;
        DictationState dictation;
        bool ready;
    };
    // Ready needs all four setup states and a dictation state that is not unavailable. Listening
    // does not take it away, while an expired session does even with every permission in place.
    // Each missing permission is tried alone, so no single one can be ignored unnoticed.
    const Case cases[] = {
        { "all ready, idle", snapshot(ready, ready, ready, ready), DictationState::idle(), true },
        { "all ready, listening", snapshot(ready, ready, ready, ready), DictationState::listening({}), true },
        { "all ready, unavailable", snapshot(ready, ready, ready, ready),
            DictationState::unavailable(DictationAvailability::sessionExpired), false },
        { "only voice test missing", snapshot(ready, ready, ready, missing), DictationState::idle(), false },
        { "hotkey missing", snapshot(ready, ready, missing, ready), DictationState::idle(), false },
        { "microphone missing", snapshot(missing, ready, ready, ready), DictationState::completed(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const VantroLanguage language : allVantroLanguages) {
            EXPECT_EQ(ProductPresentation::homeStatus(c.permissions, c.dictation, language),
                c.ready ? pick(language, u"Vantro 已就绪", u"Vantro Ready")
                        : pick(language, u"Vantro 需要设置", u"Vantro Needs Setup"));
        }
    }
}

TEST(ProductPresentationScreensTest, HomeHeadlineRowsAndModePicker)
{
    // Fixes the mode, shortcut name and device name, so a case varies only permissions, dictation
    // state and language. The fixed values come back in the assertions on doneEn, which proves
    // that home passes them through unchanged.
    const auto home
        = [](ProductPermissionSnapshot permissions, DictationState state, VantroLanguage language) {
              return ProductPresentation::home(permissions, state, DictationMode::verbatim,
                  QStringLiteral("Fn"), QStringLiteral("USB Mic"), language);
          };
    // Only the voice test missing already counts as a step left.
    const HomePresentation setup = home(snapshot(ready, ready, ready, missing), DictationState::idle(), zh);
    // The literals are spelled out for each language, since the headline and instruction change
    // together: both speak of setup while a step is left, and of dictating once all are ready.
    EXPECT_EQ(setup.headline, QStringLiteral("还差一步 就能开始"));
    EXPECT_EQ(setup.instruction, QStringLiteral("请完成以下授权设置，即可正常使用。"));
    const HomePresentation setupEn = home(snapshot(ready, ready, ready, missing), DictationState::idle(), en);
    EXPECT_EQ(setupEn.headline, QStringLiteral("One more step to get started"));
    EXPECT_EQ(
        setupEn.instruction, QStringLiteral("Please complete the following permissions to get started."));

    const HomePresentation done = home(snapshot(ready, ready, ready, ready), DictationState::idle(), zh);
    EXPECT_EQ(done.status, QStringLiteral("Vantro 已就绪"));
    EXPECT_EQ(done.headline, QStringLiteral("随时说 直接写"));
    EXPECT_EQ(done.instruction, QStringLiteral("在任意输入框按下快捷键开始说话"));
    const HomePresentation doneEn = home(snapshot(ready, ready, ready, ready), DictationState::idle(), en);
    EXPECT_EQ(doneEn.headline, QStringLiteral("Speak Anytime, Write Directly"));
    EXPECT_EQ(doneEn.instruction, QStringLiteral("Press the shortcut in any text field to start speaking"));
    EXPECT_EQ(doneEn.shortcutDisplayName, QStringLiteral("Fn"));
    EXPECT_EQ(doneEn.microphoneDeviceName, QStringLiteral("USB Mic"));
    EXPECT_EQ(doneEn.selectedMode, DictationMode::verbatim);

    // Microphone and shortcut are missing while the other two are ready. The alternating pattern
    // exposes a row that takes its state from a neighbouring permission, and comparing whole lists
    // also fixes the order of the rows.
    const HomePresentation rows = home(snapshot(missing, ready, missing, ready), DictationState::idle(), en);
    const QList<StatusSpineItem> expectedEn
        = { { QStringLiteral("Microphone"), missing }, { QStringLiteral("Accessibility"), ready },
              { QStringLiteral("Shortcut"), missing }, { QStringLiteral("Voice Test"), ready } };
    EXPECT_EQ(rows.items, expectedEn);
    const QList<StatusSpineItem> expectedZh
        = { { QStringLiteral("麦克风"), missing }, { QStringLiteral("辅助功能"), ready },
              { QStringLiteral("快捷键"), missing }, { QStringLiteral("语音测试"), ready } };
    EXPECT_EQ(home(snapshot(missing, ready, missing, ready), DictationState::idle(), zh).items, expectedZh);

    struct ModeCase {
        DictationState state;
        bool enabled;
    };
    // The mode is locked from starting until inserting, while a dictation is under way. It is free
    // before one begins and after it has ended, whether it completed, failed or fell back to
    // showing its result. An unavailable dictation leaves it free too, as nothing is running that
    // a change could disturb.
    const ModeCase modes[] = {
        { DictationState::idle(), true },
        { DictationState::unavailable(DictationAvailability::accountDisabled), true },
        { DictationState::starting(), false },
        { DictationState::listening({}), false },
        { DictationState::finalizing({}), false },
        { DictationState::organizing(), false },
        { DictationState::inserting(QStringLiteral("x")), false },
        { DictationState::resultFallback(QStringLiteral("x")), true },
        { DictationState::completed(), true },
        { DictationState::failed(DictationFailure::finalTimeout), true },
    };
    for (const ModeCase& mode : modes) {
        // The case struct has no name column, so the kind of the dictation state identifies the
        // failing case.
        SCOPED_TRACE(debugName(mode.state.kind()));
        EXPECT_EQ(
            home(snapshot(ready, ready, ready, ready), mode.state, zh).modeSelectionEnabled, mode.enabled);
    }
}

TEST(ProductPresentationScreensTest, MicrophoneDeviceNameFallsBackToTheCurrentInput)
{
    // A fixed time keeps the test independent of the clock. The expected names do not contain it.
    const QDateTime when = QDateTime::fromSecsSinceEpoch(100, Qt::UTC);
    // The first three phases each carry a device name that must be shown as it is, whatever the
    // phase and language. A ready, an uncalibrated and a sampling microphone are all covered.
    EXPECT_EQ(ProductPresentation::microphoneDeviceName(
                  MicrophoneCalibrationPhase::ready(QStringLiteral("USB Mic"), when), en),
        QStringLiteral("USB Mic"));
    EXPECT_EQ(ProductPresentation::microphoneDeviceName(
                  MicrophoneCalibrationPhase::required(QStringLiteral("Built-in")), zh),
        QStringLiteral("Built-in"));
    EXPECT_EQ(ProductPresentation::microphoneDeviceName(
                  MicrophoneCalibrationPhase::samplingSpeech(0.5, QStringLiteral("Headset")), zh),
        QStringLiteral("Headset"));
    // Three ways of having no usable name: a failure that is given none, an empty one, and one
    // made of a single space. The last shows that a blank name counts as missing, so testing only
    // for an empty string would not be enough.
    for (const auto& phase :
        { MicrophoneCalibrationPhase::failed(MicrophoneCalibrationFailure::Code::invalidPCM),
            MicrophoneCalibrationPhase::ready(QString(), when),
            MicrophoneCalibrationPhase::required(QStringLiteral(" ")) }) {
        EXPECT_EQ(ProductPresentation::microphoneDeviceName(phase, zh), QStringLiteral("当前输入设备"));
        EXPECT_EQ(
            ProductPresentation::microphoneDeviceName(phase, en), QStringLiteral("Current input device"));
    }
}

TEST(ProductPresentationScreensTest, PermissionRepair)
{
    // The four expected sheets are built once and shared by the cases below. Members after the
    // action text are not listed and so keep their defaults, which the comparison of whole objects
    // relies on.
    const auto microphoneZh = PermissionRepairPresentation { ProductPermissionKind::microphone,
        QStringLiteral("麦克风权限已关闭"),
        QStringLiteral("在系统设置中允许 Vantro 使用麦克风，才能继续听写。"),
        QStringLiteral("打开系统设置") };
    const auto microphoneEn = PermissionRepairPresentation { ProductPermissionKind::microphone,
        QStringLiteral("Microphone Access Is Off"),
        QStringLiteral("Allow Vantro to use the microphone in System Settings to continue dictation."),
        QStringLiteral("Open Settings") };
    const auto accessibilityZh = PermissionRepairPresentation { ProductPermissionKind::accessibility,
        QStringLiteral("需要恢复辅助功能权限"),
        QStringLiteral("在系统设置中允许 Vantro 控制电脑，才能响应快捷键并写入文字。"),
        QStringLiteral("打开系统设置") };
    const auto accessibilityEn = PermissionRepairPresentation { ProductPermissionKind::accessibility,
        QStringLiteral("Accessibility Access Required"),
        QStringLiteral("Allow Vantro in System Settings so it can use the shortcut and insert text."),
        QStringLiteral("Open Settings") };

    struct Case {
        const char* name;
        ProductPermissionSnapshot permissions;
        // An empty optional means that no repair is offered at all, so the function must return
        // nothing and not a sheet with empty texts.
        std::optional<PermissionRepairPresentation> chinese;
        std::optional<PermissionRepairPresentation> english;
    };
    // The first row has everything missing and expects only the microphone, which sets the
    // priority. A missing hotkey on its own leads to the accessibility sheet, although
    // accessibility itself is ready. A missing voice test gives no sheet, since it is a step to
    // carry out and not a permission to grant.
    const Case cases[] = {
        { "microphone first", snapshot(missing, missing, missing, missing), microphoneZh, microphoneEn },
        { "accessibility", snapshot(ready, missing, ready, ready), accessibilityZh, accessibilityEn },
        { "hotkey alone", snapshot(ready, ready, missing, ready), accessibilityZh, accessibilityEn },
        { "voice test is never repaired", snapshot(ready, ready, ready, missing), std::nullopt,
            std::nullopt },
        { "nothing missing", snapshot(ready, ready, ready, ready), std::nullopt, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProductPresentation::permissionRepair(c.permissions, zh), c.chinese);
        EXPECT_EQ(ProductPresentation::permissionRepair(c.permissions, en), c.english);
    }

    // A session that cannot offer accessibility at all says so instead of sending the user
    // to a grant that does not exist.
    ProductPermissionSnapshot wayland = snapshot(ready, missing, missing, ready);
    // Only this flag separates the snapshot from an ordinary missing accessibility permission, so
    // the different detail text below can come from nothing else.
    wayland.accessibilitySessionSupported = false;
    const auto unsupportedZh = ProductPresentation::permissionRepair(wayland, zh);
    // The assertion stops the test here if there is no sheet, because the lines below dereference
    // the optional.
    ASSERT_TRUE(unsupportedZh);
    EXPECT_EQ(unsupportedZh->permission, ProductPermissionKind::accessibility);
    // The title stays that of the ordinary accessibility sheet; only the explanation beneath it
    // changes.
    EXPECT_EQ(unsupportedZh->title, accessibilityZh.title);
    EXPECT_EQ(unsupportedZh->detail,
        QStringLiteral("当前桌面会话不支持辅助功能与全局快捷键，请改用 X11 会话登录后再使用 Vantro。"));
    const auto unsupportedEn = ProductPresentation::permissionRepair(wayland, en);
    ASSERT_TRUE(unsupportedEn);
    EXPECT_EQ(unsupportedEn->detail,
        QStringLiteral(
            "This desktop session doesn’t support accessibility or global shortcuts. Log in with an X11 "
            "session to use Vantro."));
    // The microphone still comes first.
    wayland.microphone = missing;
    // With the microphone missing as well, the usual microphone sheet must come back whole,
    // without a trace of the unsupported session.
    EXPECT_EQ(ProductPresentation::permissionRepair(wayland, en), microphoneEn);
}

// Where the repair found no settings panel to open, the sheet says what the onboarding card says
// in the same case, word for word, and its button checks again in place of the sheet's Recheck.
TEST(ProductPresentationScreensTest, PermissionRepairWithoutASettingsPanelSaysWhatTheCardSays)
{
    // The two flags say which settings panel could not be opened. They are independent of the
    // permissions, so a case can report a missing panel for a permission that is not the one being
    // repaired.
    struct Case {
        const char* name;
        ProductPermissionSnapshot permissions;
        bool accessibilityUnavailable;
        bool microphoneUnavailable;
        std::optional<ProductPermissionKind> guided; // the sheet's guidance, none: the usual texts
    };
    ProductPermissionSnapshot noSession = snapshot(ready, missing, missing, ready);
    noSession.accessibilitySessionSupported = false;
    // A flag counts only when it belongs to the permission the sheet is about. In the second row
    // the microphone comes first, so accessibility's missing panel changes nothing; in the last
    // row it is the other way round. The X11 case has its own row because its guidance depends on
    // the snapshot as well as on the flag.
    const Case cases[] = {
        { "microphone, no sound panel", snapshot(missing, ready, ready, ready), false, true,
            ProductPermissionKind::microphone },
        { "microphone first, whatever accessibility's panel", snapshot(missing, missing, missing, ready), true, false,
            std::nullopt },
        { "accessibility, no panel", snapshot(ready, missing, missing, ready), true, false,
            ProductPermissionKind::accessibility },
        { "accessibility without an X11 session", noSession, true, false, ProductPermissionKind::accessibility },
        { "accessibility, only the microphone's panel missing", snapshot(ready, missing, ready, ready), false, true,
            std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const VantroLanguage language : { zh, en }) {
            // The call without flags gives the baseline. The permission and title must match it in
            // every case, so a missing panel can alter what the sheet advises but not what it is
            // about.
            const auto usual = ProductPresentation::permissionRepair(c.permissions, language);
            const auto shown = ProductPresentation::permissionRepair(
                c.permissions, language, c.accessibilityUnavailable, c.microphoneUnavailable);
            // Both optionals are dereferenced from here on, so a missing sheet has to end the test
            // first.
            ASSERT_TRUE(usual && shown);
            EXPECT_EQ(shown->permission, usual->permission);
            EXPECT_EQ(shown->title, usual->title);
            if (!c.guided) {
                // Where no guidance applies, the whole sheet is compared, which also covers the
                // recheck offer and the action. The continue skips the guidance checks, which need
                // a value in guided.
                EXPECT_EQ(shown, usual);
                continue;
            }
            // Asks for the guidance directly, with the same permissions and language, so that
            // sheet and card are both measured against one source.
            const PermissionSettingsGuidance guidance
                = ProductPresentation::settingsGuidance(*c.guided, c.permissions, language);
            EXPECT_EQ(shown->detail, guidance.detail);
            EXPECT_EQ(shown->action, guidance.action);
            // The action already reads as a recheck here, so a separate recheck offer would put
            // the same choice on the sheet twice.
            EXPECT_FALSE(shown->offersRecheck);
            // The onboarding card of the same permission, told the same, shows the same words.
            const OnboardingPresentation card = ProductPresentation::onboarding(
                *c.guided == ProductPermissionKind::microphone ? ProductOnboardingStep::microphone
                                                               : ProductOnboardingStep::accessibility,
                ProductShortcut::defaultFn(), c.permissions, language, c.accessibilityUnavailable,
                c.microphoneUnavailable);
            // The title is left out on purpose of this comparison: sheet and card have different
            // titles for the same permission, and only the advice and the button must agree.
            EXPECT_EQ(card.detail, shown->detail);
            EXPECT_EQ(card.primaryAction, shown->action);
            EXPECT_EQ(card.cardDetail, guidance.cardDetail);
        }
    }
    // The loop above compares outputs of ProductPresentation with each other, so a wrong wording
    // used everywhere would pass it. These literals fix the actual microphone texts.
    const auto microphone = ProductPresentation::settingsGuidance(
        ProductPermissionKind::microphone, snapshot(missing, ready, ready, ready), zh);
    EXPECT_EQ(microphone.detail,
        QStringLiteral("无法打开声音设置，请在桌面自带的声音工具中选择并开启麦克风，然后重新检查。"));
    EXPECT_EQ(microphone.action, QStringLiteral("重新检查"));
    EXPECT_EQ(ProductPresentation::settingsGuidance(
                  ProductPermissionKind::microphone, snapshot(missing, ready, ready, ready), en)
                  .detail,
        QStringLiteral(
            "Sound settings can't be opened here. Pick a microphone in your sound tool, then check again."));
}

TEST(ProductPresentationScreensTest, SessionInterruption)
{
    struct Case {
        ProductSessionInterruption kind;
        SessionInterruptionPresentation chinese;
        SessionInterruptionPresentation english;
    };
    // Only the replaced rows give a fourth value, true; the other kinds leave that member at its
    // default. Expired and replaced share the detail and the action of logging in again, while a
    // disabled account is sent back to the login with a pointer to support, because logging in
    // again would not help.
    const Case cases[] = {
        { ProductSessionInterruption::expired,
            { QStringLiteral("登录状态已过期"), QStringLiteral("重新登录后可继续使用"),
                QStringLiteral("重新登录") },
            { QStringLiteral("Login session expired"), QStringLiteral("Log in again to continue"),
                QStringLiteral("Log In Again") } },
        { ProductSessionInterruption::replaced,
            { QStringLiteral("账号已在其他设备登录"), QStringLiteral("重新登录后可继续使用"),
                QStringLiteral("重新登录"), true },
            { QStringLiteral("Account logged in on another device"),
                QStringLiteral("Log in again to continue"), QStringLiteral("Log In Again"), true } },
        { ProductSessionInterruption::accountDisabled,
            { QStringLiteral("账号已停用"), QStringLiteral("此账号当前无法使用，请联系支持人员"),
                QStringLiteral("返回登录") },
            { QStringLiteral("Account disabled"),
                QStringLiteral("This account is unavailable. Please contact support."),
                QStringLiteral("Back to Login") } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(debugName(c.kind));
        EXPECT_EQ(ProductPresentation::sessionInterruption(c.kind, zh), c.chinese);
        EXPECT_EQ(ProductPresentation::sessionInterruption(c.kind, en), c.english);
    }
}

// One onboarding call and its full expected result. Each two-element array holds Chinese at index
// 0 and English at index 1, the order the loop below depends on.
struct OnboardingRow {
    ProductOnboardingStep step;
    // Differs from step where a step has no card of its own: cloudDisclosure and
    // microphoneCalibration are both shown as the microphone step.
    ProductOnboardingStep shownStep;
    ProductPermissionSnapshot permissions;
    const char16_t* status[2];
    const char16_t* title[2];
    const char16_t* detail[2];
    const char16_t* cardTitle[2];
    const char16_t* cardDetail[2];
    const char16_t* primaryAction[2];
    const char16_t* footnote[2];
    OnboardingActionKind action;
    // The states of the four spine entries, in the order microphone, accessibility, voice test and
    // get started.
    OnboardingSpineState spine[4];
};

TEST(ProductPresentationScreensTest, OnboardingStepsAndSpine)
{
    using S = OnboardingSpineState;
    using Step = ProductOnboardingStep;
    const auto none = snapshot(missing, missing, missing, missing);
    const auto all = snapshot(ready, ready, ready, ready);
    // Builds the rows for the three steps that share the microphone card. granted affects only the
    // card detail and has to agree with the microphone state in permissions, as nothing here
    // derives one from the other. The spine keeps the microphone as current even when access is
    // granted, and the action remains a request.
    const auto microphoneRow = [](Step step, ProductPermissionSnapshot permissions, bool granted) {
        return OnboardingRow { step, Step::microphone, permissions,
            { u"设置 1 / 4 · 麦克风", u"Setup 1 / 4 · Microphone" },
            { u"允许使用麦克风", u"Allow Microphone Access" },
            { u"Vantro 需要使用麦克风来收听语音，请在系统弹窗中点击\"允许\"。",
                u"Vantro needs microphone access to listen to your voice. Please click \"Allow\" in the "
                u"system "
                u"dialog." },
            { u"麦克风权限", u"Microphone Permission" },
            { granted ? u"已授权 · 仅在主动听写时使用" : u"未授权 · 点击进入系统设置",
                granted ? u"Authorized · Used only during dictation"
                        : u"Not authorized · Click to open System Settings" },
            { u"打开系统设置", u"Open Settings" },
            { u"权限可随时在系统设置中关闭", u"Permissions can be revoked in System Settings anytime" },
            OnboardingActionKind::request(ProductPermissionKind::microphone),
            { S::current, S::upcoming, S::upcoming, S::upcoming } };
    };
    // Uses the snapshot with nothing granted, yet expects the microphone entry of the spine to be
    // complete. The spine therefore follows the position of the step and not the actual
    // permissions.
    const OnboardingRow accessibilityRow = { Step::accessibility, Step::accessibility, none,
        { u"设置 2 / 4 · 辅助功能", u"Setup 2 / 4 · Accessibility" },
        { u"允许写入当前光标", u"Allow Writing at Cursor" },
        { u"Vantro 需要辅助功能权限，才能把识别结果写入正确位置。",
            u"Vantro needs Accessibility permission to insert recognized text at the correct position." },
        { u"辅助功能权限", u"Accessibility Permission" },
        { u"未授权 · 仅用于写入识别结果", u"Not authorized · Only used for inserting text" },
        { u"打开系统设置", u"Open Settings" },
        { u"不会读取屏幕内容，也不会记录键盘输入", u"Does not read screen content or record keystrokes" },
        OnboardingActionKind::request(ProductPermissionKind::accessibility),
        { S::complete, S::current, S::upcoming, S::upcoming } };
    // Copies the row above and changes only the permissions and the card detail, so the test
    // states that granting access alters nothing else on this card. All four permissions are
    // ready, which also keeps the hotkey from turning the card into a shortcut choice.
    OnboardingRow accessibilityGranted = accessibilityRow;
    accessibilityGranted.permissions = all;
    accessibilityGranted.cardDetail[0] = u"已授权 · 仅用于写入识别结果";
    accessibilityGranted.cardDetail[1] = u"Authorized · Only used for inserting text";
    // The voice test and the final step use the snapshot with nothing granted, which shows that
    // their texts do not depend on it. On the final step all four entries are complete and none is
    // current, because there is no step left after it.
    const OnboardingRow rows[] = {
        microphoneRow(Step::microphone, none, false),
        microphoneRow(Step::microphone, all, true),
        microphoneRow(Step::cloudDisclosure, none, false),
        microphoneRow(Step::microphoneCalibration, all, true),
        accessibilityRow,
        accessibilityGranted,
        { Step::voiceTest, Step::voiceTest, none, { u"设置 3 / 4 · 语音测试", u"Setup 3 / 4 · Voice Test" },
            { u"说一句，试试看", u"Try Speaking Now" },
            { u"按一次 Alt + Space 开始，再按一次结束，测试会通过悬浮窗反馈。",
                u"Press Alt + Space once to start, press again to stop. Test results will be shown in the "
                u"floating window." },
            { u"通过悬浮窗测试", u"Test via Floating Window" },
            { u"快捷键可在正式使用时变更", u"Shortcut can be changed later" },
            { u"跳过此步", u"Skip This Step" },
            { u"测试完成后即可开始使用 Vantro", u"You can start using Vantro after testing" },
            OnboardingActionKind::skipVoiceTest(), { S::complete, S::complete, S::current, S::upcoming } },
        { Step::getStarted, Step::getStarted, none,
            { u"设置 4 / 4 · 开始使用", u"Setup 4 / 4 · Get Started" }, { u"一切就绪", u"All Set" },
            { u"Vantro 已配置完成，可以开始使用了。", u"Vantro is configured and ready to use." },
            { u"Vantro 已准备好", u"Vantro Is Ready" },
            { u"更多内容进入状态中心查看", u"See more details in Status Center" },
            { u"进入状态中心", u"Status Center" },
            { u"之后可从系统托盘随时打开状态与设置",
                u"You can access status and settings from the system tray anytime" },
            OnboardingActionKind::completeOnboarding(),
            { S::complete, S::complete, S::complete, S::complete } },
    };
    // A shortcut other than the default Fn, so that a text with a hard-coded name would fail. The
    // option modifier must appear as Alt, both in the voice test's detail and in the display name.
    const ProductShortcut optionSpace = *ProductShortcut::make(
        ProductShortcut::Key::standard(49, QStringLiteral("Space")), { ProductShortcut::Modifier::option });
    for (const OnboardingRow& row : rows) {
        SCOPED_TRACE(debugName(row.step));
        for (int i = 0; i < 2; ++i) {
            const VantroLanguage language = i == 0 ? zh : en;
            // The expectation is filled field by field and compared as a whole at the end, so a
            // field added to the presentation is expected to hold its default until it is set here
            // too.
            OnboardingPresentation expected;
            expected.step = row.shownStep;
            expected.status = QString::fromUtf16(row.status[i]);
            expected.title = QString::fromUtf16(row.title[i]);
            expected.detail = QString::fromUtf16(row.detail[i]);
            expected.cardTitle = QString::fromUtf16(row.cardTitle[i]);
            expected.cardDetail = QString::fromUtf16(row.cardDetail[i]);
            expected.primaryAction = QString::fromUtf16(row.primaryAction[i]);
            expected.footnote = QString::fromUtf16(row.footnote[i]);
            expected.actionKind = row.action;
            // Every step names the configured shortcut for its keycap, in Linux key names.
            expected.shortcutDisplayName = QStringLiteral("Alt + Space");
            // The spine titles are the same for each row, so they are kept here instead of in the
            // table. The first index is the language, as in the rows, and the second is the
            // position in the spine.
            const char16_t* titles[2][4] = { { u"麦克风", u"辅助功能", u"语音测试", u"开始使用" },
                { u"Microphone", u"Accessibility", u"Voice Test", u"Get Started" } };
            for (int item = 0; item < 4; ++item)
                expected.spine.append({ QString::fromUtf16(titles[i][item]), row.spine[item] });
            EXPECT_EQ(
                ProductPresentation::onboarding(row.step, optionSpace, row.permissions, language), expected)
                << (i == 0 ? "zh" : "en");
        }
    }
}

// The accessibility step past its first press: what was turned on, what is still missing and
// what to do about it, where the desktop has no settings panel to send the user to.
TEST(ProductPresentationScreensTest, AccessibilityStepSaysWhatToDoAndNamesAMissingShortcut)
{
    using Step = ProductOnboardingStep;
    // Two shortcuts are needed because the explanation differs: for Fn the keyboard is said to
    // lack a usable key, while any other one is named in the text.
    const ProductShortcut fn = ProductShortcut::defaultFn();
    // A single key without modifiers. Its name must come out as Right Alt, matching the Alt used
    // elsewhere for option.
    const ProductShortcut rightOption = *ProductShortcut::make(ProductShortcut::Key::rightOption(), {});
    // The microphone is ready, so only accessibility and what depends on it are open. Clearing the
    // session flag below makes the advice name an X11 session instead of a package to install.
    ProductPermissionSnapshot waylandOnly = snapshot(ready, missing, missing, missing);
    waylandOnly.accessibilitySessionSupported = false;
    struct Case {
        const char* name;
        ProductPermissionSnapshot permissions;
        ProductShortcut shortcut;
        // Passed on as the flag for accessibility's settings panel. It matters only while
        // accessibility is off: the Fn row sets it too and still gets the shortcut choice.
        bool settingsUnavailable;
        const char16_t* title[2];
        const char16_t* detail[2];
        const char16_t* cardDetail[2];
        const char16_t* primaryAction[2];
        OnboardingActionKind action;
    };
    const auto request = OnboardingActionKind::request(ProductPermissionKind::accessibility);
    // The first three rows have accessibility off and keep the usual title, and differ in what the
    // user is told to do. Their action stays a request even where the button reads "Check Again",
    // so the label can change without the kind of action changing. In the last two rows
    // accessibility is on but the hotkey is missing, and the same step turns into choosing a
    // shortcut.
    const Case cases[] = {
        { "off, a panel may open", snapshot(ready, missing, ready, missing), fn, false,
            { u"允许写入当前光标", u"Allow Writing at Cursor" },
            { u"Vantro 需要辅助功能权限，才能把识别结果写入正确位置。",
                u"Vantro needs Accessibility permission to insert recognized text at the correct position." },
            { u"未授权 · 仅用于写入识别结果", u"Not authorized · Only used for inserting text" },
            { u"打开系统设置", u"Open Settings" }, request },
        { "off, no panel, X11", snapshot(ready, missing, ready, missing), fn, true,
            { u"允许写入当前光标", u"Allow Writing at Cursor" },
            { u"无法开启辅助功能，请安装 at-spi2-core 后重新登录。",
                u"Accessibility couldn't be turned on. Install at-spi2-core, then sign out and back in." },
            { u"未开启 · 需要 at-spi2-core", u"Off · Needs at-spi2-core" }, { u"重新检查", u"Check Again" },
            request },
        { "off, no panel, no X11", waylandOnly, fn, true, { u"允许写入当前光标", u"Allow Writing at Cursor" },
            { u"当前会话不是 X11 会话，请注销后选择 X11 会话登录。",
                u"This session has no X11 display. Sign out and choose an X11 (Xorg) session." },
            { u"未开启 · 需要 X11 会话", u"Off · Needs an X11 session" }, { u"重新检查", u"Check Again" },
            request },
        { "on, no usable Fn key", snapshot(ready, ready, missing, missing), fn, true,
            { u"选择听写快捷键", u"Choose a Shortcut" },
            { u"这台电脑的键盘没有可用的 Fn 键，请另选一个快捷键。",
                u"This keyboard has no usable Fn key. Please choose another shortcut for dictation." },
            { u"辅助功能已开启 · 还需选择快捷键", u"Accessibility on · Now pick a shortcut" },
            { u"选择快捷键", u"Choose Shortcut" }, OnboardingActionKind::chooseShortcut() },
        { "on, another unusable shortcut", snapshot(ready, ready, missing, missing), rightOption, false,
            { u"选择听写快捷键", u"Choose a Shortcut" },
            { u"快捷键 Right Alt 在此桌面上不可用，请另选一个。",
                u"The shortcut Right Alt can't be used on this desktop. Please choose another one." },
            { u"辅助功能已开启 · 还需选择快捷键", u"Accessibility on · Now pick a shortcut" },
            { u"选择快捷键", u"Choose Shortcut" }, OnboardingActionKind::chooseShortcut() },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 2; ++i) {
            const VantroLanguage language = i == 0 ? zh : en;
            // The argument for the microphone's panel is left at its default, since this step is
            // about accessibility alone.
            const OnboardingPresentation shown = ProductPresentation::onboarding(
                Step::accessibility, c.shortcut, c.permissions, language, c.settingsUnavailable);
            EXPECT_EQ(shown.step, Step::accessibility);
            EXPECT_EQ(shown.title, QString::fromUtf16(c.title[i]));
            EXPECT_EQ(shown.detail, QString::fromUtf16(c.detail[i]));
            EXPECT_EQ(shown.cardDetail, QString::fromUtf16(c.cardDetail[i]));
            EXPECT_EQ(shown.primaryAction, QString::fromUtf16(c.primaryAction[i]));
            EXPECT_EQ(shown.actionKind, c.action);
            // The spine stays on the accessibility step; the header names what the step asks
            // for now: a shortcut, once the choice of one is the action.
            const bool choosing = c.action == OnboardingActionKind::chooseShortcut();
            EXPECT_EQ(shown.status,
                choosing ? (i == 0 ? u"设置 2 / 4 · 快捷键" : u"Setup 2 / 4 · Shortcut")
                         : (i == 0 ? u"设置 2 / 4 · 辅助功能" : u"Setup 2 / 4 · Accessibility"));
            // Index 1 is the accessibility entry, the second of the four. It must stay current
            // even when accessibility is already on, because the step is not finished until a
            // usable shortcut has been chosen.
            EXPECT_EQ(shown.spine[1].state, OnboardingSpineState::current);
        }
    }
}

} // namespace
} // namespace vantro
