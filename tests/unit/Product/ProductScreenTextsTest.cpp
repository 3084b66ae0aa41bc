// The product screens' fixed texts, the sign-in code button, the voice test's status line, the
// shortcut editor's lines and the reinsertion HUD.
#include "Product/ProductPresentation.h"

#include <gtest/gtest.h>

#include <string_view>

namespace vantro {
namespace {

constexpr auto zh = VantroLanguage::simplifiedChinese;
constexpr auto en = VantroLanguage::english;

// Tests one UTF-16 unit at a time. Shared punctuation such as "…" or "，" does not count as Han,
// and an empty text gives false, which is why the tests also check that English texts are not
// empty.
bool containsHan(const QString& text)
{
    for (const QChar character : text) {
        if (character.script() == QChar::Script_Han)
            return true;
    }
    return false;
}

// Every fixed text but the welcome lead, by a name for the failure message.
QList<std::pair<const char*, QString>> everyText(const ProductScreenTexts& t)
{
    // The entries are written out by hand, so a new screen text is checked once it is added here.
    // Both languages pass through this one list and so come out in the same order, which lets the
    // test pair them by index. The strings are held by value and outlive the texts object passed
    // in.
    return {
        { "otherLanguage", t.otherLanguage },
        { "login.headline", t.login.headline },
        { "login.tagline", t.login.tagline },
        { "login.shortcutChipLead", t.login.shortcutChipLead },
        { "login.phonePlaceholder", t.login.phonePlaceholder },
        { "login.codePlaceholder", t.login.codePlaceholder },
        { "login.codeDescription", t.login.codeDescription },
        { "login.agree", t.login.agree },
        { "login.serviceTerms", t.login.serviceTerms },
        { "login.conjunction", t.login.conjunction },
        { "login.privacyPolicy", t.login.privacyPolicy },
        { "login.signIn", t.login.signIn },
        { "login.signingIn", t.login.signingIn },
        { "login.agreed", t.login.agreed },
        { "login.notAgreed", t.login.notAgreed },
        { "home.microphoneSetupTitle", t.home.microphoneSetupTitle },
        { "home.microphoneSetupAction", t.home.microphoneSetupAction },
        { "home.microphoneSetupDetail", t.home.microphoneSetupDetail },
        { "home.accessibilitySetupTitle", t.home.accessibilitySetupTitle },
        { "home.accessibilitySetupAction", t.home.accessibilitySetupAction },
        { "home.accessibilitySetupDetail", t.home.accessibilitySetupDetail },
        { "home.modeNote", t.home.modeNote },
        { "home.footerLeadIn", t.home.footerLeadIn },
        { "home.footerLink", t.home.footerLink },
        { "home.footerClosing", t.home.footerClosing },
        { "home.modePicker", t.home.modePicker },
        { "home.permissionGranted", t.home.permissionGranted },
        { "settingsMenu.aiServices", t.settingsMenu.aiServices },
        { "settingsMenu.shortcut", t.settingsMenu.shortcut },
        { "settingsMenu.dictionary", t.settingsMenu.dictionary },
        { "settingsMenu.about", t.settingsMenu.about },
        { "onboarding.changeShortcut", t.onboarding.changeShortcut },
        { "onboarding.next", t.onboarding.next },
        { "shortcutEditor.title", t.shortcutEditor.title },
        { "shortcutEditor.currentShortcut", t.shortcutEditor.currentShortcut },
        { "shortcutEditor.cancel", t.shortcutEditor.cancel },
        { "shortcutEditor.save", t.shortcutEditor.save },
        { "shortcutEditor.retrySave", t.shortcutEditor.retrySave },
        { "shortcutEditor.guidance", t.shortcutEditor.guidance },
        { "sessionInterruption.stopped", t.sessionInterruption.stopped },
        { "sessionInterruption.needsLogin", t.sessionInterruption.needsLogin },
        { "sessionInterruption.notLoggedIn", t.sessionInterruption.notLoggedIn },
        { "launch.preparing", t.launch.preparing },
        { "launch.notConfiguredTitle", t.launch.notConfiguredTitle },
        { "launch.notConfiguredDetail", t.launch.notConfiguredDetail },
        { "trayPanel.open", t.trayPanel.open },
        { "trayPanel.quit", t.trayPanel.quit },
        { "resultFallback.heading", t.resultFallback.heading },
        { "resultFallback.close", t.resultFallback.close },
        { "resultFallback.copy", t.resultFallback.copy },
        { "resultFallback.copied", t.resultFallback.copied },
        { "resultFallback.reinsert", t.resultFallback.reinsert },
        { "dialog.cancel", t.dialog.cancel },
        { "dialog.recheck", t.dialog.recheck },
        { "dialog.close", t.dialog.close },
        { "keycapLead", t.keycapLead },
        { "welcome", t.welcome },
    };
}

// Walks the Chinese and English lists side by side and expects a pair to be filled in and
// different, with no Han characters on the English side.
TEST(ProductScreenTextsTest, EveryTextIsWrittenInBothLanguagesAndTheEnglishScreenShowsNoChinese)
{
    const auto chinese = everyText(ProductPresentation::screenTexts(zh));
    const auto english = everyText(ProductPresentation::screenTexts(en));
    // An assertion that stops the test, because the loop uses the Chinese list's size to index
    // both lists.
    ASSERT_EQ(chinese.size(), english.size());
    for (qsizetype index = 0; index < chinese.size(); ++index) {
        SCOPED_TRACE(chinese[index].first);
        EXPECT_FALSE(chinese[index].second.isEmpty());
        EXPECT_FALSE(english[index].second.isEmpty());
        // Equal texts would mean that one language was left with the wording of the other.
        EXPECT_NE(chinese[index].second, english[index].second);
        // The language switch is exempt because the English screen offers "中文", which is Han by
        // design. The string_view makes this a comparison of characters; comparing the two
        // pointers would compare addresses.
        if (std::string_view(chinese[index].first) != "otherLanguage")
            EXPECT_FALSE(containsHan(english[index].second)) << english[index].second.toStdString();
    }
    // The switch names the other language in itself.
    EXPECT_EQ(ProductPresentation::screenTexts(zh).otherLanguage, u"English");
    EXPECT_EQ(ProductPresentation::screenTexts(en).otherLanguage, u"中文");
    // The Chinese line draws the name after its lead in another colour; the English one has none.
    const ProductScreenTexts chineseTexts = ProductPresentation::screenTexts(zh);
    // The lead and the name must join to exactly the welcome text, so a space or punctuation mark
    // between them has to be part of the lead.
    EXPECT_EQ(chineseTexts.welcomeLead + QStringLiteral("Vantro"), chineseTexts.welcome);
    // An empty lead is correct in English, and this is why the lead is left out of everyText(),
    // whose entries must not be empty.
    EXPECT_TRUE(ProductPresentation::screenTexts(en).welcomeLead.isEmpty());
}

// The title depends on two inputs: a request in flight decides first, and after that the seconds
// left before another code may be requested.
TEST(ProductScreenTextsTest, RequestCodeButtonFollowsTheRequestAndTheResendDelay)
{
    struct Case {
        bool requesting;
        qint64 seconds;
        const char16_t* chinese;
        const char16_t* english;
    };
    // A delay of zero or less counts as over, so -5 gives the same title as 0. At 45 the title
    // shows plain seconds. At 125 it splits into 2 minutes and 125 - 120 = 5 seconds, with the
    // seconds padded to two digits, "05".
    const Case cases[] = {
        { true, 0, u"获取中…", u"Getting…" },
        // A request in flight outranks a delay that is still running.
        { true, 30, u"获取中…", u"Getting…" },
        { false, 0, u"获取验证码", u"Get Code" },
        { false, -5, u"获取验证码", u"Get Code" },
        { false, 45, u"45 秒后重试", u"Retry in 45s" },
        { false, 125, u"2 分 05 秒后重试", u"Retry in 2m 05s" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(ProductPresentation::requestCodeTitle(c.requesting, c.seconds, zh),
            QString::fromUtf16(c.chinese));
        EXPECT_EQ(ProductPresentation::requestCodeTitle(c.requesting, c.seconds, en),
            QString::fromUtf16(c.english));
    }
}

// Covers where the status line comes from: the card's own detail while idle, recognised or
// inserted words where there are some, and otherwise a fixed line for the state.
TEST(ProductScreenTextsTest, VoiceTestStatusFollowsTheTest)
{
    // The card detail and the result are passed through as they are, so the cases below expect the
    // same text for both languages.
    const QString card = QStringLiteral("card detail");
    const QString result = QStringLiteral("recognised words");
    struct Case {
        const char* name;
        DictationState state;
        // The final words arrive separately from the state, since completed() carries none.
        // Without them the line falls back to a plain success text.
        std::optional<QString> result;
        QString chinese;
        QString english;
    };
    // Listening appears twice because an empty transcript gives the fixed line, while "so far"
    // replaces it. The failed and unavailable cases carry a reason, yet the expected lines are
    // general and do not mention it.
    const Case cases[] = {
        { "idle", DictationState::idle(), std::nullopt, card, card },
        { "starting", DictationState::starting(), std::nullopt, QStringLiteral("正在准备语音测试…"),
            QStringLiteral("Preparing voice test…") },
        { "listening", DictationState::listening({}), std::nullopt, QStringLiteral("正在聆听…"),
            QStringLiteral("Listening…") },
        { "listening with words", DictationState::listening({ QStringLiteral("so far") }), std::nullopt,
            QStringLiteral("so far"), QStringLiteral("so far") },
        { "finalizing", DictationState::finalizing({}), std::nullopt, QStringLiteral("正在完成最后一段…"),
            QStringLiteral("Finishing the last segment…") },
        { "organizing", DictationState::organizing(), std::nullopt, QStringLiteral("正在整理表达…"),
            QStringLiteral("Refining your words…") },
        { "inserting", DictationState::inserting(QStringLiteral("typed")), std::nullopt,
            QStringLiteral("typed"), QStringLiteral("typed") },
        { "completed with words", DictationState::completed(), result, result, result },
        { "completed", DictationState::completed(), std::nullopt, QStringLiteral("测试成功"),
            QStringLiteral("Test succeeded") },
        { "failed", DictationState::failed(DictationFailure::targetUnavailable), std::nullopt,
            QStringLiteral("可以重新测试"), QStringLiteral("You can try again") },
        { "unavailable", DictationState::unavailable(DictationAvailability::sessionExpired), std::nullopt,
            QStringLiteral("语音服务暂不可用"), QStringLiteral("Voice service is unavailable") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ProductPresentation::voiceTestStatus(c.state, c.result, card, zh), c.chinese);
        EXPECT_EQ(ProductPresentation::voiceTestStatus(c.state, c.result, card, en), c.english);
    }
}

// Checks the prompt and the hint of the shortcut editor over the listed states, then the key limit
// quoted in its texts.
TEST(ProductScreenTextsTest, ShortcutEditorLinesForEveryState)
{
    using State = ProductShortcutEditorState;
    // The states are listed by hand, so a state added to the enum must be added here to be
    // covered.
    for (const State state : { State::current, State::waiting, State::captured, State::conflict,
             State::unavailable, State::unsupported, State::saveFailed }) {
        SCOPED_TRACE(static_cast<int>(state));
        // A prompt exists while nothing has been recorded yet, in the current and waiting states.
        // In the other five the function returns an empty optional, and the caller has to show
        // something else in its place.
        const bool ownPrompt = state == State::current || state == State::waiting;
        EXPECT_EQ(ProductPresentation::shortcutCapturePrompt(state, zh).has_value(), ownPrompt);
        EXPECT_EQ(ProductPresentation::shortcutCapturePrompt(state, en).has_value(), ownPrompt);
        // Unlike the prompt, the hint is a plain string and must have text in all the listed
        // states.
        const QString chinese = ProductPresentation::shortcutCaptureHint(state, zh);
        const QString english = ProductPresentation::shortcutCaptureHint(state, en);
        EXPECT_TRUE(containsHan(chinese)) << chinese.toStdString();
        EXPECT_FALSE(english.isEmpty());
        EXPECT_FALSE(containsHan(english)) << english.toStdString();
    }
    // The guidance and the refusal of a long combination name the same limit.
    const QString limit = QString::number(ProductPresentation::maximumShortcutKeys);
    for (const VantroLanguage language : allVantroLanguages) {
        EXPECT_TRUE(ProductPresentation::screenTexts(language).shortcutEditor.guidance.contains(limit));
        EXPECT_TRUE(ProductPresentation::shortcutValidationMessage(
            ProductShortcut::ValidationError::tooManyPhysicalKeys, language)
                        .contains(limit));
    }
}

// The flag selects the step: false gives 1/2, which asks for a click in a text field, and true
// gives 2/2, where the field has been found and the user confirms the write.
TEST(ProductScreenTextsTest, ReinsertionHudHasTwoStepsAndClaimsNothingWritten)
{
    const OverlayPresentation first = ProductPresentation::reinsertion(false, zh);
    const OverlayPresentation second = ProductPresentation::reinsertion(true, zh);
    EXPECT_EQ(first.title, u"重新写入 · 1/2");
    EXPECT_EQ(first.detail, u"请点击可输入文字的位置");
    EXPECT_EQ(second.title, u"重新写入 · 2/2");
    EXPECT_EQ(second.detail, u"已定位输入位置，点击写入");
    const OverlayPresentation english = ProductPresentation::reinsertion(true, en);
    EXPECT_EQ(english.title, u"Reinsert · 2/2");
    EXPECT_EQ(english.detail, u"Text field detected. Click Write.");
    EXPECT_EQ(english.actionLabel, u"Write");
    for (const OverlayPresentation& shown : { first, second, english }) {
        // Both steps share the look of an insertion in progress, but the text has not been written
        // yet, so neither may claim that it was.
        EXPECT_EQ(shown.visualState, OverlayVisualState::inserting);
        EXPECT_FALSE(shown.claimsInsertionCompleted);
    }
}

} // namespace
} // namespace vantro

namespace vantro {
namespace {

// The flow's own failure messages carry both languages; the English one is English.
TEST(ProductFlowMessagesTest, EachMessageHasBothLanguages)
{
    // A ProductMessage holds both languages at once and text() picks one, so a message can be
    // created before the display language is known.
    const std::pair<const char*, ProductMessage> messages[] = {
        { "accountNotConfirmed", ProductPresentation::accountNotConfirmedMessage() },
        { "sessionNotCleared", ProductPresentation::sessionNotClearedMessage() },
        { "calibrationUnfinished", ProductPresentation::calibrationUnfinishedMessage() },
        { "voiceTestNotSaved", ProductPresentation::voiceTestNotSavedMessage() },
        { "onboardingNotSaved", ProductPresentation::onboardingNotSavedMessage() },
        { "unresponsiveInstance", ProductPresentation::unresponsiveInstanceMessage() },
    };
    for (const auto& [name, message] : messages) {
        // Stricter than the screen texts test, which accepts any Chinese text that is filled in
        // and differs from the English. The helper and the language constants come from the
        // earlier block, because reopening an unnamed namespace in the same source file continues
        // the same namespace.
        EXPECT_TRUE(containsHan(message.text(zh))) << name;
        EXPECT_FALSE(message.text(en).isEmpty()) << name;
        EXPECT_FALSE(containsHan(message.text(en))) << name;
    }
}

} // namespace
} // namespace vantro
