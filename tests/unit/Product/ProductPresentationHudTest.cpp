// The HUD texts for every engine state, the cancelled HUD, durations and the tray panel.
#include "Product/ProductPresentation.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

constexpr auto zh = VantroLanguage::simplifiedChinese;
constexpr auto en = VantroLanguage::english;

// The result of make is dereferenced unchecked, so the key and modifiers given here must form a
// shortcut that make accepts. The option modifier appears as "Alt" in the texts, which is why the
// idle row expects "Alt + Space".
ProductShortcut optionSpace()
{
    return *ProductShortcut::make(
        ProductShortcut::Key::standard(49, QStringLiteral("Space")), { ProductShortcut::Modifier::option });
}

// One engine state with the overlay expected for it in both languages. Rows are filled by
// position, and several neighbouring members share a type, so swapping two members here would
// still compile and quietly exchange the expected texts.
struct HudRow {
    const char* name;
    DictationState state;
    // Passed straight to overlay. Between the two completed rows it is the only input that
    // differs, and it changes just the detail text.
    bool verbatimFallback;
    const char16_t* titleZh;
    const char16_t* titleEn;
    const char16_t* detailZh;
    const char16_t* detailEn;
    // An empty literal means the overlay offers no action; it converts to an empty QString, which
    // equals the label of an overlay that sets none.
    const char16_t* actionZh;
    const char16_t* actionEn;
    OverlayVisualState visual;
    // True for starting, listening, finalizing and organizing. Once the text is being inserted the
    // overlay must stop offering cancellation, so that row has false.
    bool cancellable;
    // True only in the two completed rows; inserting and result fallback must not claim that the
    // text has arrived.
    bool claimsCompleted;
};

// Compares whole overlays instead of single members, so a change to any compared member of a
// state's overlay shows up here even if its title and detail stay the same.
TEST(ProductPresentationHudTest, EveryEngineStateInBothLanguages)
{
    using V = OverlayVisualState;
    const auto failed = [](DictationFailure failure) { return DictationState::failed(failure); };
    // Shared detail for the failures that give the user no specific remedy: capture, service, too
    // many requests, protocol, audio limit and final timeout. Those rows differ in their input
    // alone, so giving one of them its own wording means replacing these two pointers in that row.
    const char16_t* genericZh = u"听写失败，请稍后重试";
    const char16_t* genericEn = u"Dictation failed — please try again";
    // The visual state does not simply follow the engine state. Three failures (target
    // unavailable, calibration required and input device changed) expect the unavailable look, and
    // the other failures expect the failed look. The inserting and result fallback rows carry text
    // of their own, which appears in none of the expected strings, so an overlay that leaked
    // dictated words would break the comparison.
    const HudRow rows[] = {
        { "idle", DictationState::idle(), false, u"已就绪", u"Ready", u"按一次 Alt + Space 开始说话",
            u"Press Alt + Space once to start", u"开始", u"Start", V::completed, false, false },
        { "starting", DictationState::starting(), false, u"正在连接", u"Connecting",
            u"正在连接 Vantro 云服务", u"Connecting to Vantro cloud service", u"", u"", V::starting, true,
            false },
        { "listening", DictationState::listening({}), false, u"正在聆听", u"Listening", u"再按快捷键结束聆听",
            u"Press shortcut again to stop", u"", u"", V::listening, true, false },
        { "finalizing", DictationState::finalizing({}), false, u"正在整理", u"Formatting",
            u"正在优化断句与表达", u"Refining punctuation and phrasing", u"", u"", V::finalizing, true,
            false },
        { "organizing", DictationState::organizing(), false, u"正在整理", u"Formatting",
            u"正在优化断句与表达", u"Refining punctuation and phrasing", u"", u"", V::organizing, true,
            false },
        { "inserting", DictationState::inserting(QStringLiteral("secret text")), false, u"正在写入",
            u"Writing", u"正在写入原输入位置", u"Writing to the original input position", u"", u"",
            V::inserting, false, false },
        { "completed", DictationState::completed(), false, u"已完成", u"Done", u"已写入 · 1.5 秒后收起",
            u"Written · Dismissing in 1.5s", u"", u"", V::completed, false, true },
        { "completed verbatim", DictationState::completed(), true, u"已完成", u"Done", u"已使用逐字结果",
            u"Verbatim result used", u"", u"", V::completed, false, true },
        { "result fallback", DictationState::resultFallback(QStringLiteral("kept")), false, u"需要处理",
            u"Action Required", u"文字已保留，请查看兜底窗口", u"Text retained — open the fallback window",
            u"查看", u"View", V::resultFallback, false, false },
        { "unavailable session expired", DictationState::unavailable(DictationAvailability::sessionExpired),
            false, u"需要设置", u"Setup Required", u"请先完成必要设置", u"Complete setup first", u"设置",
            u"Setup", V::unavailable, false, false },
        { "unavailable prerequisites",
            DictationState::unavailable(DictationAvailability::prerequisitesMissing), false, u"需要设置",
            u"Setup Required", u"请先完成必要设置", u"Complete setup first", u"设置", u"Setup",
            V::unavailable, false, false },
        { "target unavailable", failed(DictationFailure::targetUnavailable), false, u"暂时不可用",
            u"Temporarily Unavailable", u"请先点击可输入文字的位置", u"Click on a text input field first",
            u"", u"", V::unavailable, false, false },
        { "calibration required", failed(DictationFailure::microphoneCalibrationRequired), false,
            u"需要校准麦克风", u"Microphone Setup Required", u"请打开 Vantro 完成近距离语音校准",
            u"Open Vantro to complete microphone setup", u"打开 Vantro", u"Open Vantro", V::unavailable,
            false, false },
        { "input device changed", failed(DictationFailure::inputDeviceChanged), false, u"输入设备已变化",
            u"Input Device Changed", u"请打开 Vantro 检查麦克风", u"Open Vantro to check the microphone",
            u"打开 Vantro", u"Open Vantro", V::unavailable, false, false },
        { "near speech", failed(DictationFailure::nearSpeechNotDetected), false, u"未检测到近距离语音",
            u"No Clear Voice Detected", u"未检测到足够清晰的近距离语音",
            u"Move closer to the microphone and try again", u"重试", u"Retry", V::failed, false, false },
        { "quota", failed(DictationFailure::billingQuotaExhausted), false, u"默认服务时长已用完",
            u"Default Service Time Used Up", u"请查看用量或使用自定义 AI",
            u"Review usage or use a custom AI service", u"", u"", V::failed, false, false },
        { "capture", failed(DictationFailure::captureUnavailable), false, u"暂时不可用",
            u"Temporarily Unavailable", genericZh, genericEn, u"", u"", V::failed, false, false },
        { "service", failed(DictationFailure::serviceUnavailable), false, u"暂时不可用",
            u"Temporarily Unavailable", genericZh, genericEn, u"", u"", V::failed, false, false },
        { "too many", failed(DictationFailure::tooManyRequests), false, u"暂时不可用",
            u"Temporarily Unavailable", genericZh, genericEn, u"", u"", V::failed, false, false },
        { "protocol", failed(DictationFailure::protocolViolation), false, u"暂时不可用",
            u"Temporarily Unavailable", genericZh, genericEn, u"", u"", V::failed, false, false },
        { "audio limit", failed(DictationFailure::audioLimitExceeded), false, u"暂时不可用",
            u"Temporarily Unavailable", genericZh, genericEn, u"", u"", V::failed, false, false },
        { "final timeout", failed(DictationFailure::finalTimeout), false, u"暂时不可用",
            u"Temporarily Unavailable", genericZh, genericEn, u"", u"", V::failed, false, false },
    };
    for (const HudRow& row : rows) {
        // Adds the row name to a failure message, since every row fails at the same source line.
        SCOPED_TRACE(row.name);
        for (const VantroLanguage language : allVantroLanguages) {
            const bool chinese = language == zh;
            // Starts from a default overlay and sets what the row describes. Without the
            // cancellable flag the accessibility label keeps its default, so an overlay that
            // supplied a label for such a state would not match.
            OverlayPresentation expected;
            expected.title = QString::fromUtf16(chinese ? row.titleZh : row.titleEn);
            expected.detail = QString::fromUtf16(chinese ? row.detailZh : row.detailEn);
            expected.actionLabel = QString::fromUtf16(chinese ? row.actionZh : row.actionEn);
            expected.visualState = row.visual;
            expected.claimsInsertionCompleted = row.claimsCompleted;
            if (row.cancellable)
                expected.cancellationAccessibilityLabel
                    = chinese ? QStringLiteral("取消本次听写") : QStringLiteral("Cancel this dictation");
            EXPECT_EQ(ProductPresentation::overlay(row.state, optionSpace(), row.verbatimFallback, language),
                expected)
                << (chinese ? "zh" : "en");
        }
    }
}

TEST(ProductPresentationHudTest, ShortcutAndFallbackFlagReachOnlyTheirRows)
{
    // The idle row names whichever shortcut is given; no other row changes with it.
    EXPECT_EQ(
        ProductPresentation::overlay(DictationState::idle(), ProductShortcut::defaultFn(), false, en).detail,
        QStringLiteral("Press Fn once to start"));
    // The fallback flag is true here and false in the check above, yet the idle text keeps its
    // usual form: the flag has no effect before a result exists.
    EXPECT_EQ(
        ProductPresentation::overlay(DictationState::idle(), ProductShortcut::defaultFn(), true, zh).detail,
        QStringLiteral("按一次 Fn 开始说话"));
    // Shortcut and flag both differ between the two sides, so equality shows in one comparison
    // that neither reaches the listening overlay.
    EXPECT_EQ(ProductPresentation::overlay(DictationState::listening({}), optionSpace(), true, en),
        ProductPresentation::overlay(DictationState::listening({}), ProductShortcut::defaultFn(), false, en));
}

TEST(ProductPresentationHudTest, CancellationInBothLanguages)
{
    // Filled by position, so this depends on the member order of OverlayPresentation. The empty
    // string, false and nullopt say that a cancelled overlay has no action, claims no insertion
    // and can't be cancelled again.
    OverlayPresentation chinese { QStringLiteral("已取消"), QStringLiteral("未写入任何内容"), QString(),
        OverlayVisualState::cancelled, false, std::nullopt };
    OverlayPresentation english { QStringLiteral("Canceled"), QStringLiteral("Nothing was written"),
        QString(), OverlayVisualState::cancelled, false, std::nullopt };
    EXPECT_EQ(ProductPresentation::cancellation(zh), chinese);
    EXPECT_EQ(ProductPresentation::cancellation(en), english);
}

// Covers the three display forms and their edges. Below 60 seconds only seconds appear, below 3600
// minutes and seconds, and from there on hours and minutes. The smaller unit is padded to two
// digits and leftover seconds are dropped, not rounded: 3725 is 1 hour, 2 minutes and 5 seconds,
// and reads "1h 02m".
TEST(ProductPresentationHudTest, RetryDurationsAndTheirBounds)
{
    struct Case {
        qint64 seconds;
        const char16_t* chinese;
        const char16_t* english;
    };
    // Negative input reads as zero. The smallest qint64 has no positive counterpart, so code that
    // negated the value before clamping would overflow on that row. The largest divides into
    // 2562047788015215 hours with 1807 seconds left, which gives the 30 minutes.
    const Case cases[] = {
        { 0, u"0 秒", u"0s" },
        { -5, u"0 秒", u"0s" },
        { std::numeric_limits<qint64>::min(), u"0 秒", u"0s" },
        { 45, u"45 秒", u"45s" },
        { 59, u"59 秒", u"59s" },
        { 60, u"1 分 00 秒", u"1m 00s" },
        { 125, u"2 分 05 秒", u"2m 05s" },
        { 610, u"10 分 10 秒", u"10m 10s" },
        { 3599, u"59 分 59 秒", u"59m 59s" },
        { 3600, u"1 小时 00 分", u"1h 00m" },
        { 3725, u"1 小时 02 分", u"1h 02m" },
        { 86399, u"23 小时 59 分", u"23h 59m" },
        // Hours go on counting past a day; what the user reads is never cut short.
        { 86400, u"24 小时 00 分", u"24h 00m" },
        { 90061, u"25 小时 01 分", u"25h 01m" },
        { 999999, u"277 小时 46 分", u"277h 46m" },
        { std::numeric_limits<qint64>::max(), u"2562047788015215 小时 30 分", u"2562047788015215h 30m" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ProductPresentation::retryDuration(c.seconds, zh), QString::fromUtf16(c.chinese));
        EXPECT_EQ(ProductPresentation::retryDuration(c.seconds, en), QString::fromUtf16(c.english));
    }
    // Only deadline arithmetic is bounded, and far beyond any real wait.
    EXPECT_EQ(ProductPresentation::saturatedWaitSeconds(-1), 0);
    // Ordinary waits pass through unchanged, even past a day, so the bound has to lie at or above
    // 90061.
    EXPECT_EQ(ProductPresentation::saturatedWaitSeconds(300), 300);
    EXPECT_EQ(ProductPresentation::saturatedWaitSeconds(90061), 90061);
    EXPECT_EQ(ProductPresentation::saturatedWaitSeconds(std::numeric_limits<qint64>::max()),
        ProductPresentation::maximumWaitSeconds);
    // The farthest deadline from now still lies within the clock's range (the sanitiser
    // reports an overflow).
    const auto now = std::chrono::system_clock::now();
    // Adding seconds to a time point first converts them to the clock's own tick. With 64-bit
    // nanosecond ticks the range is about 292 years, so raising maximumWaitSeconds too far would
    // overflow in this sum.
    EXPECT_GT(now + std::chrono::seconds(ProductPresentation::maximumWaitSeconds), now);
}

// Checks how phase and dictation state combine in the tray panel. Outside the ready phase the
// texts come from the phase; inside it, an active or failed dictation takes over both title and
// detail.
TEST(ProductPresentationHudTest, MenuRowsForEveryPhase)
{
    struct Row {
        const char* name;
        ProductPhase phase;
        DictationState dictation;
        const char16_t* titleZh;
        const char16_t* titleEn;
        const char16_t* detailZh;
        const char16_t* detailEn;
        // Follows the phase, not the outcome of the dictation: the ready row with a failed
        // dictation still expects success. Onboarding expects success too, while the remaining
        // phases expect attention.
        ProductMenuStatusKind kind;
    };
    using K = ProductMenuStatusKind;
    const DictationState idle = DictationState::idle();
    // With ready and an idle or completed dictation, the title is the caller's status string,
    // unchanged in both languages. Listening has a detail that differs from its HUD text, whereas
    // organizing and the failed target reuse the HUD wording, so editing those strings affects
    // both tables.
    const Row rows[] = {
        { "launching", ProductPhase::launching(), idle, u"正在准备", u"Vantro Is Starting",
            u"正在准备本机体验", u"Preparing Vantro", K::attention },
        { "signed out", ProductPhase::signedOut(), idle, u"未登录", u"Vantro Needs Login",
            u"打开 Vantro 完成登录", u"Open Vantro to log in", K::attention },
        { "onboarding", ProductPhase::onboarding(ProductOnboardingStep::voiceTest), idle, u"Vantro 需要设置",
            u"Vantro Needs Setup", u"完成设置即可开始听写", u"Complete setup to start dictation",
            K::success },
        { "interrupted", ProductPhase::sessionInterruption(ProductSessionInterruption::replaced), idle,
            u"Vantro 需要登录", u"Vantro Needs Login", u"打开 Vantro 重新登录",
            u"Open Vantro to log in again", K::attention },
        { "setup unavailable", ProductPhase::setupUnavailable(), idle, u"Vantro 需要设置",
            u"Vantro Needs Setup", u"服务尚未配置", u"Service Not Configured", K::attention },
        { "ready idle", ProductPhase::ready(), idle, u"READY-STATUS", u"READY-STATUS", u"可以开始听写",
            u"Ready to start dictation", K::success },
        { "ready completed", ProductPhase::ready(), DictationState::completed(), u"READY-STATUS",
            u"READY-STATUS", u"可以开始听写", u"Ready to start dictation", K::success },
        { "ready listening", ProductPhase::ready(), DictationState::listening({}), u"正在聆听", u"Listening",
            u"正在识别语音", u"Recognizing voice", K::success },
        { "ready organizing", ProductPhase::ready(), DictationState::organizing(), u"正在整理", u"Formatting",
            u"正在优化断句与表达", u"Refining punctuation and phrasing", K::success },
        { "ready failed", ProductPhase::ready(), DictationState::failed(DictationFailure::targetUnavailable),
            u"暂时不可用", u"Temporarily Unavailable", u"请先点击可输入文字的位置",
            u"Click on a text input field first", K::success },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        for (const VantroLanguage language : allVantroLanguages) {
            const bool chinese = language == zh;
            // The same status string goes in for every row, so the rows that expect another title
            // also prove that it is ignored there.
            const ProductMenuPresentation menu = ProductPresentation::menu(
                row.phase, QStringLiteral("READY-STATUS"), row.dictation, language);
            EXPECT_EQ(menu.statusTitle, QString::fromUtf16(chinese ? row.titleZh : row.titleEn));
            EXPECT_EQ(menu.statusDetail, QString::fromUtf16(chinese ? row.detailZh : row.detailEn));
            EXPECT_EQ(menu.statusKind, row.kind);
            // The height is the same for every phase, dictation state and language, so longer
            // texts must fit without the panel growing.
            EXPECT_EQ(menu.panelHeight, 220);
            EXPECT_TRUE(menu.showsBrandMark);
        }
    }
}

} // namespace
} // namespace vantro
