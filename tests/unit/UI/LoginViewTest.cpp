/*
 * Tests the sign-in screen and the formatter that groups its phone and code digits. LoginFixture
 * shows a LoginView in a window, and its actions only record what the view reports; nothing flows
 * back into the view, so a test plays the product's part by calling set(). Because set() edits a
 * copy of the current state, whatever one step sets stays in force for the later steps until it is
 * changed. Language changes go through the window's LanguageScope and not through the state. The
 * last test builds the screen in fixed states for screenshots.
 */
#include "UI/LoginView.h"
#include "Product/ProductPresentation.h"
#include "ScreenScreenshots.h"
#include "UI/LanguageScope.h"
#include "UI/SymbolTextButton.h"
#include "UI/TextLabel.h"
#include "UI/VantroBrandMark.h"
#include "UI/VantroCheckbox.h"
#include "UI/VantroLoginInputFormatter.h"
#include "UI/VantroTheme.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

namespace vantro {
namespace {

// One typed text with both expected results, since the phone and the credential formatter are run
// on the same input. Phone groups digits 3-4-4 and stops at eleven; credential groups them 3-3 and
// stops at six.
struct FormatCase {
    const char* name;
    QString typed;
    QString phone;
    QString credential;
};

TEST(VantroLoginInputFormatter, KeepsNumbersAndGroupsThem)
{
    // "+86 138-1234-5678" holds thirteen digits: phone drops the leading 86 and gives 138 1234
    // 5678, while credential has no country code rule and keeps the first six digits, 861 381. In
    // 86123456789 the 86 stays, because the text is already eleven digits long. Full-width digits
    // count as digits and are not converted to ASCII.
    const FormatCase cases[] = {
        { "empty", "", "", "" },
        { "eleven digits", "13812345678", "138 1234 5678", "138 123" },
        { "already formatted", "138 1234 5678", "138 1234 5678", "138 123" },
        { "partial", "1381", "138 1", "138 1" },
        { "letters and signs dropped", "1a3-8(1)2 3x", "138 123", "138 123" },
        { "country code with plus", "+86 138-1234-5678", "138 1234 5678", "861 381" },
        { "bare 86 before twelve digits", "8613812345678", "138 1234 5678", "861 381" },
        { "eleven digits starting with 86 keep it", "86123456789", "861 2345 6789", "861 234" },
        { "a twelfth digit is dropped", "138 1234 56789", "138 1234 5678", "138 123" },
        { "seventh code digit dropped", "1234567", "123 4567", "123 456" },
        { "four code digits", "1234", "123 4", "123 4" },
        { "full-width digits are numbers", "１２３４", "１２３ ４", "１２３ ４" },
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(VantroLoginInputFormatter::phone(c.typed), c.phone);
        EXPECT_EQ(VantroLoginInputFormatter::credential(c.typed), c.credential);
        // The text field holds already grouped text when the next key arrives, so formatting must
        // leave its own output unchanged, or typing would shift the spaces.
        EXPECT_EQ(VantroLoginInputFormatter::phone(c.phone), c.phone) << "formatting again changes nothing";
    }
    // grouped() takes letters too, so dropping non-digits is not its job. Groups of 3 and 4 have
    // room for seven characters, so "hij" is cut off. "ab" does not fill the first group and gets
    // no trailing space.
    EXPECT_EQ(VantroLoginInputFormatter::grouped(QStringLiteral("abcdefghij"), { 3, 4 }), u"abc defg");
    EXPECT_EQ(VantroLoginInputFormatter::grouped(QStringLiteral("ab"), { 3, 4 }), u"ab") << "no empty group";
}

// A sign-in screen over a state the test owns, with the actions recorded the way the
// product flow would see them.
struct LoginFixture {
    explicit LoginFixture(LoginView::State initial = {})
    {
        // The scope is applied before the view is created, so the view is built in Chinese.
        // Keeping the pointer lets a test switch the language of a view that is already showing.
        scope = LanguageScope::apply(&window, VantroLanguage::simplifiedChinese);
        LoginView::Actions actions;
        actions.setPhone = [this](const QString& phone) { phones << phone; };
        actions.setVerificationCode = [this](const QString& code) { codes << code; };
        actions.setTermsAccepted = [this](bool accepted) { terms.push_back(accepted); };
        // A QCoro::Task starts running as soon as it is called, and this body never suspends. The
        // count is therefore complete when the action returns, which lets tests read it right
        // after a click without running the event loop.
        actions.requestSMSCode = [this]() -> QCoro::Task<> {
            ++requests;
            co_return;
        };
        actions.verifySMSCode = [this]() -> QCoro::Task<> {
            ++verifications;
            co_return;
        };
        actions.toggleLanguage = [this] { ++toggles; };
        actions.showDocument = [this](VantroTextDocumentKind kind) { documents.push_back(kind); };
        view = new LoginView(initial, std::move(actions), &window);
        window.resize(view->size());
        window.show();
        // This is EXPECT because GoogleTest's fatal assertions return from the function and cannot
        // be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    void set(const std::function<void(LoginView::State&)>& change)
    {
        // The change works on a copy and reaches the view in one setState() call, so the view
        // never sees a half-edited state when several fields change together.
        LoginView::State state = view->state();
        change(state);
        view->setState(state);
    }

    QWidget window;
    LanguageScope* scope = nullptr;
    // A child of window, which deletes it; the fixture must not delete it as well.
    LoginView* view = nullptr;
    QStringList phones;
    QStringList codes;
    std::vector<bool> terms;
    int requests = 0;
    int verifications = 0;
    int toggles = 0;
    std::vector<VantroTextDocumentKind> documents;
};

TEST(LoginView, ObjectNamesAndPlaces)
{
    LoginFixture f;
    // Frames are in the coordinates of the view. A default QRect is not valid, so the entries that
    // carry one are only checked for existence under their object name.
    const std::pair<const char*, QRect> elements[] = {
        { "login.screen", QRect(0, 0, 720, 560) },
        { "login.language", QRect(634, 17, 64, 20) },
        { "login.phone-row", QRect(389, 226, 286, 56) },
        { "login.verification-help", QRect(389, 296, 286, 56) },
        { "login.terms", QRect(389, 366, 286, 24) },
        { "login.verify", QRect(389, 404, 286, 48) },
        { "login.speed-chip", QRect() },
        { "login.phone", QRect() },
        { "login.verification-code", QRect() },
        { "login.document.service-terms", QRect() },
        { "login.document.privacy-notice", QRect() },
    };
    for (const auto& [name, frame] : elements) {
        // findChild() searches descendants only, so the screen itself has to be taken from the
        // fixture. The std::string makes this a comparison of text and not of pointers.
        QWidget* widget = name == std::string("login.screen")
            ? f.view
            : f.view->findChild<QWidget*>(QString::fromUtf8(name));
        ASSERT_NE(widget, nullptr) << name;
        // Elements may be nested in other widgets, so their origin is mapped to the view before it
        // is compared.
        if (frame.isValid())
            EXPECT_EQ(QRect(widget->mapTo(f.view, QPoint(0, 0)), widget->size()), frame) << name;
    }
    EXPECT_EQ(f.view->requestCodeButton()->objectName(), u"login.request-code");
    EXPECT_EQ(f.view->requestCodeButton()->size(), QSize(100, 40));
    EXPECT_EQ(f.view->speedChip()->pos(), QPoint(77, 363));
    EXPECT_EQ(f.view->speedChip()->height(), 30);
    EXPECT_EQ(f.view->welcomeLine()->pos(), QPoint(296, 146));
    // Switching the scope must move the line in the existing view; no new view is built for the
    // other language.
    f.scope->setLanguage(VantroLanguage::english);
    EXPECT_EQ(f.view->welcomeLine()->pos(), QPoint(295, 146))
        << "the English line starts one point further left";
    // With the default state there is no message, and both accessors return null instead of a
    // hidden widget.
    EXPECT_EQ(f.view->smsPill(), nullptr);
    EXPECT_EQ(f.view->compactToast(), nullptr);
}

TEST(LoginView, TypingIsFormattedAndOnlyTheFormattedTextIsPassedOn)
{
    LoginFixture f;
    EXPECT_TRUE(f.phones.isEmpty()) << "nothing is formatted when the screen first shows";
    // The keys go in one at a time, so the field is reformatted while it is being typed in. The
    // letter is dropped and the seven digits left become 138 1234.
    QTest::keyClicks(f.view->phoneField(), QStringLiteral("138a1234"));
    EXPECT_EQ(f.view->phoneField()->text(), u"138 1234");
    EXPECT_EQ(f.phones.last(), u"138 1234");
    for (const QString& phone : f.phones)
        EXPECT_EQ(VantroLoginInputFormatter::phone(phone), phone) << "never a raw text";
    // Seven digits are already in the field, so 5678 completes the eleven and the 9 has no place
    // left.
    QTest::keyClicks(f.view->phoneField(), QStringLiteral("56789"));
    EXPECT_EQ(f.view->phoneField()->text(), u"138 1234 5678") << "the twelfth digit is dropped again";
    EXPECT_EQ(f.phones.last(), u"138 1234 5678");

    // The code field uses the credential rule: x is dropped, 123456 fills both groups, and the 7
    // is cut.
    QTest::keyClicks(f.view->codeField(), QStringLiteral("12x34567"));
    EXPECT_EQ(f.view->codeField()->text(), u"123 456");
    EXPECT_EQ(f.codes.last(), u"123 456");

    // Return runs nothing.
    QTest::keyClick(f.view->codeField(), Qt::Key_Return);
    // Both fields hold complete input here, but the test has not set canVerify, so Log In is still
    // disabled. Typing alone does not make Return act.
    QTest::keyClick(f.view->phoneField(), Qt::Key_Return);
    EXPECT_EQ(f.requests, 0);
    EXPECT_EQ(f.verifications, 0);
}

// A state to apply and what the button must then show. Enabled, title colour and box colour are
// separate columns because they do not always change together.
struct RequestCase {
    const char* name;
    QString phone;
    qint64 wait;
    bool locked;
    bool requesting;
    LoginVisualState visual;
    bool enabled;
    const char* chinese;
    const char* english;
    bool actionTitle; // fieldActionText, else secondaryText
    bool actionBox; // fieldAction, else fieldInset
};

TEST(LoginView, RequestCodeButtonRules)
{
    const QString valid = QStringLiteral("138 1234 5678");
    const auto initial = LoginVisualState::initial;
    // The button is enabled only for an accepted number with no wait, no lock and no request in
    // flight. Eleven digits are not enough: 861 2345 6789 is refused. A wait of 65 seconds is one
    // minute and five seconds, shown with padded seconds as 1m 05s, while 45 stays in plain
    // seconds. A lock disables the button but keeps the action box, and an invalid credential
    // leaves it enabled with the secondary title colour.
    const RequestCase cases[] = {
        { "empty phone", "", 0, false, false, initial, false, "获取验证码", "Get Code", false, false },
        { "valid phone", valid, 0, false, false, initial, true, "获取验证码", "Get Code", true, true },
        { "number refused (starts with 86)", "861 2345 6789", 0, false, false, initial, false, "获取验证码",
            "Get Code", false, false },
        { "request in flight", valid, 0, false, true, initial, false, "获取中…", "Getting…", false, false },
        { "countdown", valid, 45, false, false, initial, false, "45 秒后重试", "Retry in 45s", false, false },
        { "countdown in minutes", valid, 65, false, false, initial, false, "1 分 05 秒后重试",
            "Retry in 1m 05s", false, false },
        { "locked without a wait", valid, 0, true, false, initial, false, "获取验证码", "Get Code", false,
            true },
        { "invalid credential keeps it enabled with a plain title", valid, 0, false, false,
            LoginVisualState::invalidCredential, true, "获取验证码", "Get Code", false, true },
    };
    LoginFixture f;
    for (const RequestCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All the cases share one view, so each case writes every field that the table varies.
        // Leaving one out would let the value of the case before it leak in.
        f.set([&](LoginView::State& state) {
            state.phone = c.phone;
            state.resendSecondsRemaining = c.wait;
            state.isSMSRequestLocked = c.locked;
            state.isRequestingSMSCode = c.requesting;
            state.presentation.visualState = c.visual;
        });
        EXPECT_EQ(f.view->requestCodeButton()->isEnabled(), c.enabled);
        for (VantroLanguage language : allVantroLanguages) {
            // The state is not set again between languages, so the title has to follow the scope
            // by itself.
            f.scope->setLanguage(language);
            EXPECT_EQ(f.view->requestCodeButton()->text(),
                QString::fromUtf8(language == VantroLanguage::english ? c.english : c.chinese));
        }
        f.scope->setLanguage(VantroLanguage::simplifiedChinese);
        EXPECT_EQ(f.view->requestCodeTitleColor(),
            c.actionTitle ? VantroTheme::Palette::fieldActionText() : VantroTheme::Palette::secondaryText());
        EXPECT_EQ(f.view->requestCodeBoxColor(),
            c.actionBox ? VantroTheme::Palette::fieldAction() : VantroTheme::Palette::fieldInset());
    }
    // The last case left the invalid credential look behind. Starting from an empty state clears
    // it, so the click below is made on a button in its ordinary enabled look.
    f.set([&](LoginView::State& state) {
        state = {};
        state.phone = valid;
    });
    QTest::mouseClick(f.view->requestCodeButton(), Qt::LeftButton);
    EXPECT_EQ(f.requests, 1);
}

TEST(LoginView, LogInButtonAndStrokes)
{
    LoginFixture f;
    // With no phone entered the row has the plain one-point border, the baseline for the focus
    // stroke checked further down.
    EXPECT_EQ(f.view->phoneRowStroke().colour, VantroTheme::Palette::fieldBorder());
    EXPECT_EQ(f.view->phoneRowStroke().width, 1);
    EXPECT_FALSE(f.view->verifyButton()->isEnabled());
    EXPECT_FALSE(f.view->verifyLooksEnabled());
    EXPECT_EQ(f.view->verifyButton()->text(), u"登录");

    // The phone is only three digits long and there is no code, yet the button becomes enabled.
    // The view relies on canVerify from the presentation and does not count digits itself.
    f.set([](LoginView::State& state) {
        state.phone = QStringLiteral("138");
        state.presentation.canVerify = true;
    });
    EXPECT_EQ(f.view->phoneRowStroke().colour, VantroTheme::Palette::fieldFocus());
    EXPECT_EQ(f.view->phoneRowStroke().opacity, 0.65);
    EXPECT_EQ(f.view->phoneRowStroke().width, 1.5);
    EXPECT_TRUE(f.view->verifyButton()->isEnabled());
    EXPECT_TRUE(f.view->verifyLooksEnabled());
    QTest::mouseClick(f.view->verifyButton(), Qt::LeftButton);
    EXPECT_EQ(f.verifications, 1);

    // canVerify is still true from the step before, so this shows that a sign-in in progress
    // disables the button on its own and changes its title.
    f.set([](LoginView::State& state) { state.isVerifyingSMSCode = true; });
    EXPECT_FALSE(f.view->verifyButton()->isEnabled());
    EXPECT_EQ(f.view->verifyButton()->text(), u"正在登录…");
    f.scope->setLanguage(VantroLanguage::english);
    EXPECT_EQ(f.view->verifyButton()->text(), u"Signing in…");

    // The lock keeps the gradient while the button does not react.
    f.set([](LoginView::State& state) {
        // The verifying flag carries over between calls to set() and must be cleared here, or the
        // title would still be the one for signing in. The language is still English, hence "Log
        // In" below.
        state.isVerifyingSMSCode = false;
        state.presentation.canVerify = false;
        state.isSMSRequestLocked = true;
        state.presentation.visualState = LoginVisualState::verificationLocked;
    });
    EXPECT_FALSE(f.view->verifyButton()->isEnabled());
    EXPECT_TRUE(f.view->verifyLooksEnabled());
    EXPECT_EQ(f.view->verifyButton()->text(), u"Log In");
    // The count stays at the 1 from the earlier click, so a button that looks enabled under the
    // lock still starts nothing.
    QTest::mouseClick(f.view->verifyButton(), Qt::LeftButton);
    EXPECT_EQ(f.verifications, 1);

    // Both failure states outline the code row in the error colour with the thicker stroke.
    for (LoginVisualState visual :
        { LoginVisualState::invalidCredential, LoginVisualState::verificationLocked }) {
        f.set([&](LoginView::State& state) { state.presentation.visualState = visual; });
        EXPECT_EQ(f.view->codeRowStroke().colour, VantroTheme::Palette::fieldError());
        EXPECT_EQ(f.view->codeRowStroke().width, 1.5);
    }
    // isSMSRequestLocked is still true at this point, so the return to the plain border shows that
    // the error outline follows the visual state and not the lock flag.
    f.set([](LoginView::State& state) { state.presentation.visualState = LoginVisualState::codeSent; });
    EXPECT_EQ(f.view->codeRowStroke().colour, VantroTheme::Palette::fieldBorder());
    EXPECT_EQ(f.view->codeRowStroke().width, 1);
}

// Return (or Enter) in the code field does what the Log In button would, exactly when the
// button would do anything; the phone field's Return stays inert.
TEST(LoginView, ReturnInTheCodeFieldLogsInWhenTheButtonIsEnabled)
{
    // The last field is the number of sign-ins expected after the key press in the code field, 0
    // or 1.
    struct Case {
        const char* name;
        bool canVerify;
        bool verifying;
        bool locked;
        Qt::Key key;
        int verifications;
    };
    // The code text is complete in each case, even in "code incomplete"; what makes that case
    // inert is canVerify being false. "already signing in" has canVerify true and is stopped by
    // the verifying flag, so a second Return cannot start a second sign-in.
    const Case cases[] = {
        { "ready, Return", true, false, false, Qt::Key_Return, 1 },
        { "ready, keypad Enter", true, false, false, Qt::Key_Enter, 1 },
        { "code incomplete", false, false, false, Qt::Key_Return, 0 },
        { "already signing in", true, true, false, Qt::Key_Return, 0 },
        { "locked", false, false, true, Qt::Key_Return, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each case starts the counters at zero.
        LoginFixture f;
        f.set([&](LoginView::State& state) {
            state.phone = QStringLiteral("138 1234 5678");
            state.verificationCode = QStringLiteral("123 456");
            state.presentation.canVerify = c.canVerify;
            state.isVerifyingSMSCode = c.verifying;
            state.isSMSRequestLocked = c.locked;
        });
        // The expected count also serves as the expected enabled state, which ties the Return key
        // to the button.
        EXPECT_EQ(f.view->verifyButton()->isEnabled(), c.verifications == 1);
        // The phone field goes first, while the count must still be 0; after the code field a
        // stray sign-in from here could not be told apart.
        QTest::keyClick(f.view->phoneField(), c.key);
        EXPECT_EQ(f.verifications, 0) << "not from the phone field";
        QTest::keyClick(f.view->codeField(), c.key);
        EXPECT_EQ(f.verifications, c.verifications);
        EXPECT_EQ(f.requests, 0);
    }
}

TEST(LoginView, FeedbackPillAndToast)
{
    LoginFixture f;
    // The top pill needs a message, a placement and a width. It is centred in the 720-point
    // screen: (720 - 420) / 2 gives the left edge of 150.
    f.set([](LoginView::State& state) {
        state.presentation.toastMessage = QStringLiteral("验证码错误，还可尝试 2 次");
        state.presentation.toastPlacement = LoginToastPlacement::topSMS;
        state.presentation.smsPillWidth = 420;
    });
    ASSERT_NE(f.view->smsPill(), nullptr);
    EXPECT_EQ(f.view->smsPill()->objectName(), u"login.sms-message");
    EXPECT_EQ(f.view->smsPill()->geometry(), QRect(150, 22, 420, 44));
    EXPECT_FALSE(f.view->smsPill()->geometry().intersects(LoginView::brandMarkFrame)) << "clear of the mark";
    const auto* mark = f.view->findChild<VantroBrandMark*>();
    ASSERT_NE(mark, nullptr);
    // The mark's real geometry is compared with the constant, because the overlap check above uses
    // only the constant.
    EXPECT_EQ(mark->geometry(), LoginView::brandMarkFrame);
    EXPECT_EQ(f.view->compactToast(), nullptr);

    // A pill without a width, or a message without a placement, shows nothing.
    f.set([](LoginView::State& state) { state.presentation.smsPillWidth.reset(); });
    // The pill does not have to vanish at once, so the event loop runs until the accessor returns
    // null.
    ASSERT_TRUE(test::runUntil([&] { return f.view->smsPill() == nullptr; }));
    f.set([](LoginView::State& state) { state.presentation.toastPlacement.reset(); });
    EXPECT_EQ(f.view->smsPill(), nullptr);
    EXPECT_EQ(f.view->compactToast(), nullptr);

    // The width was reset above and stays unset, so the compact toast needs only a message and its
    // placement.
    f.set([](LoginView::State& state) {
        state.presentation.toastMessage = QStringLiteral("请先阅读并同意服务条款");
        state.presentation.toastPlacement = LoginToastPlacement::bottomCompact;
    });
    ASSERT_NE(f.view->compactToast(), nullptr);
    EXPECT_EQ(f.view->compactToast()->objectName(), u"login.message");
    EXPECT_EQ(f.view->compactToast()->geometry(), QRect(390, 478, 286, 38));

    // A message longer than the toast's line wraps, and the toast grows upwards, never cut.
    f.set([](LoginView::State& state) {
        state.presentation.toastMessage
            = QStringLiteral("Please agree to the Terms of Service and Privacy Policy");
    });
    ASSERT_NE(f.view->compactToast(), nullptr);
    // The geometry is read again after the text change. The bottom edge stays where the one-line
    // toast had it, at 478 + 38 - 1 = 515, so added height can only move the top edge up.
    const QRect grown = f.view->compactToast()->geometry();
    EXPECT_GT(grown.height(), 38);
    EXPECT_EQ(grown.bottom(), QRect(390, 478, 286, 38).bottom());
    EXPECT_EQ(grown.left(), 390);
    EXPECT_EQ(grown.width(), 286);
    const auto* line = f.view->compactToast()->findChild<TextLabel*>();
    ASSERT_NE(line, nullptr);
    EXPECT_FALSE(line->isSingleLine());
    // QRect::bottom() is the last row inside the rectangle, so a label that fits in the toast may
    // reach height - 1 at most.
    EXPECT_LE(line->geometry().bottom(), grown.height() - 1);

    f.set([](LoginView::State& state) { state.presentation.toastMessage.reset(); });
    // Removing the message starts a fade, so the toast is waited for and not expected to be null
    // straight away.
    ASSERT_TRUE(test::runUntil([&] { return f.view->compactToast() == nullptr; })) << "fades out";
}

TEST(LoginView, TermsDocumentsLanguageAndFocus)
{
    LoginFixture f;
    // One click must report one change to accepted and also show the box as on.
    QTest::mouseClick(f.view->termsBox(), Qt::LeftButton);
    EXPECT_EQ(f.terms, std::vector<bool>({ true }));
    EXPECT_TRUE(f.view->termsBox()->isOn());
    // The two links are separate buttons, and the recorded order shows that each one opens its own
    // document.
    QTest::mouseClick(
        f.view->findChild<QAbstractButton*>(QStringLiteral("login.document.service-terms")), Qt::LeftButton);
    QTest::mouseClick(
        f.view->findChild<QAbstractButton*>(QStringLiteral("login.document.privacy-notice")), Qt::LeftButton);
    EXPECT_EQ(f.documents,
        std::vector<VantroTextDocumentKind>(
            { VantroTextDocumentKind::serviceTerms, VantroTextDocumentKind::privacyNotice }));
    // The action only counts here, so the click does not change the language; the loop below does
    // that through the scope.
    QTest::mouseClick(f.view->languageButton(), Qt::LeftButton);
    EXPECT_EQ(f.toggles, 1);

    struct Texts {
        const char* language;
        const char* agree;
        const char* terms;
        const char* privacy;
        const char* phonePlaceholder;
        const char* codePlaceholder;
        const char* chip;
    };
    // Row 0 is for the Chinese interface and row 1 for the English one. The language column holds
    // the name of the other language, because the button offers the one to switch to.
    const Texts texts[] = {
        { "English", "同意", "《服务条款》", "《隐私说明》", "请输入手机号", "输入 6 位验证码",
            "说话，比打字更快。快捷键 Fn" },
        { "中文", "Agree to", "Terms of Service", "Privacy Policy", "Enter phone number",
            "Enter 6-digit code", "Talk faster than typing. Shortcut Fn" },
    };
    // The speed chip ends with the shortcut's name, so the name has to be in the state before the
    // texts are compared.
    f.set([](LoginView::State& state) { state.shortcutDisplayName = QStringLiteral("Fn"); });
    for (VantroLanguage language : allVantroLanguages) {
        f.scope->setLanguage(language);
        const Texts& t = texts[language == VantroLanguage::english ? 1 : 0];
        EXPECT_EQ(f.view->languageButton()->text(), QString::fromUtf8(t.language));
        EXPECT_EQ(f.view->termsBox()->title(), QString::fromUtf8(t.agree));
        EXPECT_EQ(f.view->findChild<QAbstractButton*>(QStringLiteral("login.document.service-terms"))->text(),
            QString::fromUtf8(t.terms));
        EXPECT_EQ(
            f.view->findChild<QAbstractButton*>(QStringLiteral("login.document.privacy-notice"))->text(),
            QString::fromUtf8(t.privacy));
        EXPECT_EQ(f.view->phoneField()->placeholderText(), QString::fromUtf8(t.phonePlaceholder));
        EXPECT_EQ(f.view->codeField()->placeholderText(), QString::fromUtf8(t.codePlaceholder));
        EXPECT_EQ(f.view->speedChip()->accessibleName(), QString::fromUtf8(t.chip));
    }

    // A raised focus generation moves the focus to the code field.
    f.window.activateWindow();
    // The focus is put on the phone field first, so the code field can only have it through the
    // raised generation. The window is activated beforehand because hasFocus() is true only in an
    // active window.
    f.view->phoneField()->setFocus();
    f.set([](LoginView::State& state) { state.verificationCodeFocusGeneration += 1; });
    EXPECT_TRUE(f.view->codeField()->hasFocus());
}

TEST(LoginView, Screenshots)
{
    // The state function receives the language because the presentation is built for one language
    // and cannot be shared between the shots of both.
    struct Shot {
        const char* name;
        std::function<void(LoginView::State&, VantroLanguage)> state;
    };
    const Shot shots[] = {
        { "login-initial", [](LoginView::State&, VantroLanguage) {} },
        { "login-code-sent",
            [](LoginView::State& state, VantroLanguage language) {
                // The phone and the code are filled in before the presentation, since the call
                // below reads them from the same state.
                state.phone = QStringLiteral("138 1234 5678");
                state.verificationCode = QStringLiteral("123 456");
                state.termsAccepted = true;
                state.resendSecondsRemaining = 59;
                state.presentation = ProductPresentation::login(
                    state.phone, state.verificationCode, true, true, LoginFeedback::none(), true, language);
            } },
        { "login-incorrect-code",
            [](LoginView::State& state, VantroLanguage language) {
                state.phone = QStringLiteral("138 1234 5678");
                state.verificationCode = QStringLiteral("123 456");
                state.presentation = ProductPresentation::login(state.phone, state.verificationCode, true,
                    true, LoginFeedback::verificationIncorrect(2), false, language);
            } },
        { "login-keyring-unavailable",
            [](LoginView::State& state, VantroLanguage language) {
                state.phone = QStringLiteral("138 1234 5678");
                state.termsAccepted = true;
                state.presentation = ProductPresentation::login(state.phone, QString(), true, false,
                    LoginFeedback::keyringUnavailable(), false, language);
            } },
        { "login-keyring-needed",
            [](LoginView::State& state, VantroLanguage language) {
                state.phone = QStringLiteral("138 1234 5678");
                state.verificationCode = QStringLiteral("123 456");
                state.termsAccepted = true;
                state.presentation = ProductPresentation::login(state.phone, state.verificationCode, true,
                    true, LoginFeedback::keyringNeeded(), true, language);
            } },
        // Long after the code expired: Log In still retries the verified session.
        { "login-keyring-needed-code-expired",
            [](LoginView::State& state, VantroLanguage language) {
                // The code stays empty here. The extra true at the end of the call is passed in no
                // other shot.
                state.phone = QStringLiteral("138 1234 5678");
                state.termsAccepted = true;
                state.presentation = ProductPresentation::login(state.phone, QString(), true, false,
                    LoginFeedback::keyringNeeded(), false, language, true);
            } },
        { "login-terms-required",
            [](LoginView::State& state, VantroLanguage language) {
                state.phone = QStringLiteral("138 1234 5678");
                state.presentation = ProductPresentation::login(
                    state.phone, QString(), false, false, LoginFeedback::termsRequired(), false, language);
            } },
    };
    for (const Shot& shot : shots) {
        test::saveScreenScreenshots(QString::fromUtf8(shot.name), [&](QWidget* host) {
            // Each call builds a new state and a new view for its host, so nothing carries over
            // between shots. The language is read from the host, which keeps the presentation in
            // step with the view's own texts. The actions are left empty because nothing is
            // pressed.
            LoginView::State state;
            state.shortcutDisplayName = QStringLiteral("Fn");
            shot.state(state, LanguageScope::languageOf(host));
            return new LoginView(state, {}, host);
        });
    }
}

} // namespace
} // namespace vantro
