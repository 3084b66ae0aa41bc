// The custom-provider settings page and provider sheet over a coordinator with in-memory
// stores: cards, switch, footer, veil, alerts, sheet sizes, masked fields and the model list.
#include "UI/CustomAI/CustomAISettingsView.h"
#include "Audio/AudioCaptureError.h"
#include "CustomAI/CustomAIProviderCatalog.h"
#include "CustomAI/CustomAIProviderError.h"
#include "UI/Appearance.h"
#include "UI/CustomAI/CustomAIConfigurationSheet.h"
#include "UI/CustomAI/CustomAISettingsButton.h"
#include "UI/LanguageScope.h"

#include "unit/CustomAI/FakeCustomAISettingsStores.h"
#include "support/EventLoop.h"
#include "support/WidgetScreenshot.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QClipboard>
#include <QGraphicsEffect>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::runUntilFinished;
using ASR = CustomAIASRProviderID;
using Optimization = CustomAIOptimizationProviderID;
using Category = CustomAIServiceCategory;

// One speech and one optimization provider, each present both as a profile and as the selection.
// The tests lean on this: these two have the lifted cards and the three-button sheets, and the
// footer names them.
CustomAIConfiguration storedDocument(bool enabled)
{
    CustomAIConfiguration document;
    document.isEnabled = enabled;
    // The map key is the provider's identifier as text. It is the same spelling as in the secret
    // names below and in the later lookup of the "deepseek" profile.
    document.asrProfiles.emplace(
        "alibaba-bailian", CustomAIASRSelection { ASR::alibabaBailian, "fun-asr-flash-2026-06-15", {} });
    document.optimizationProfiles.emplace(
        "deepseek", CustomAIOptimizationSelection { Optimization::deepSeek, "deepseek-v4-flash", {} });
    document.selectedASRProviderID = ASR::alibabaBailian;
    document.selectedOptimizationProviderID = Optimization::deepSeek;
    return document;
}

class CustomAISettingsViewTest : public ::testing::Test {
protected:
    // The fixture keeps its own handles to the fakes it gives the coordinator, so a test can
    // change what is stored, or how a provider test ends, after the coordinator has been built.
    std::shared_ptr<test::FakeCustomAIConfigurationStore> documents
        = std::make_shared<test::FakeCustomAIConfigurationStore>();
    std::shared_ptr<test::FakeCustomAISecretStore> secrets
        = std::make_shared<test::FakeCustomAISecretStore>();
    std::shared_ptr<test::FakeCustomAIConfigurationTester> tester
        = std::make_shared<test::FakeCustomAIConfigurationTester>();
    // Declared after the fakes, which its initializer reads, and before root. Members are
    // destroyed in reverse order, so root and the view inside it go while the coordinator they
    // refer to still exists.
    CustomAISettingsCoordinator coordinator { documents, secrets, tester };
    QWidget root;
    CustomAISettingsView* view = nullptr;

    // Starts a page from known stored data. Tests that loop over languages call it again on the
    // same coordinator, and the load at the end is what replaces the edits of the round before.
    // Despite its name it does not show root; the keyboard test does that itself.
    void show(VantroLanguage language, bool enabled = true)
    {
        // Both stores are filled before load reads them, with one API key for each selected
        // provider.
        documents->stored = storedDocument(enabled);
        secrets->items = { { "asr.alibaba-bailian.api-key", "sk-asr-secret" },
            { "optimization.deepseek.api-key", "sk-chat-secret" } };
        LanguageScope::apply(&root, language);
        // Deleting null is harmless, so the first call needs no check. Later calls remove the old
        // page so that two do not lie on top of each other in root.
        delete view;
        // The page is built over a coordinator that has not loaded the new data yet and has to
        // catch up when load finishes.
        view = new CustomAISettingsView(coordinator, &root);
        root.resize(CustomAISettingsView::pageSize);
        runUntilFinished(coordinator.load());
    }
    static QString suffix(VantroLanguage language)
    {
        return language == VantroLanguage::english ? "en" : "zh";
    }
    static QString suffix(VantroLanguage language, ColorScheme scheme)
    {
        return suffix(language) + (scheme == ColorScheme::dark ? "-dark" : "-light");
    }
    // A card may keep its effect and merely switch it off, so the effect has to be both present
    // and enabled.
    static bool isLifted(QWidget* widget)
    {
        return widget->graphicsEffect() && widget->graphicsEffect()->isEnabled();
    }
};

// Describes the edited provider from the compatible catalog, which also holds providers with
// three fields (none of the offered ones has more than two).
std::optional<CustomAIConfigurationSheet::Provider> compatibleProvider(
    const CustomAISettingsCoordinator& coordinator, Category category)
{
    // Only speech providers are looked up here. An empty result also covers the moment when
    // nothing is being edited, for which there is no ID to dereference.
    if (category != Category::asr || !coordinator.editingASRProviderID())
        return std::nullopt;
    const auto provider = CustomAIProviderCatalog::compatibleASRProvider(*coordinator.editingASRProviderID());
    return CustomAIConfigurationSheet::Provider { rawValue(provider->id), provider->zhName, provider->enName,
        provider->fields, provider->models };
}

// Checks the page as loaded, then switches custom AI off and checks what follows from it. The
// order matters, because the click at the end leaves an unsaved change that only the next call to
// show replaces.
TEST_F(CustomAISettingsViewTest, PageShowsCardsSwitchAndFooter)
{
    for (const auto language : allVantroLanguages) {
        SCOPED_TRACE(suffix(language).toStdString());
        show(language);
        ASSERT_EQ(view->asrCards().size(), 2);
        ASSERT_EQ(view->optimizationCards().size(), 5);
        // Cards stand in columns 218 apart, here at x 40 and 258. The fourth optimization card is
        // back at x 40 and the fifth beside it, so a row wraps after three.
        EXPECT_EQ(view->asrCards()[1]->pos(), QPoint(258, 146));
        EXPECT_EQ(view->optimizationCards()[3]->pos(), QPoint(40, 410));
        EXPECT_EQ(view->optimizationCards()[4]->pos(), QPoint(258, 410));
        EXPECT_FALSE(view->isLoadingVeilShown());
        EXPECT_TRUE(view->enableSwitch()->isEnabled());
        EXPECT_FALSE(view->saveButton()->isEnabled()) << "nothing changed";
        EXPECT_TRUE(view->testButton()->isEnabled());
        EXPECT_EQ(view->testButton()->accessibleDescription(),
            language == VantroLanguage::english
                ? QStringLiteral(
                    "Records about three seconds, then tests recognition and optimization in order.")
                : QStringLiteral("将录制约 3 秒语音，并依次测试识别和内容优化。"));
        EXPECT_EQ(view->asrCards()[1]->accessibleName(),
            language == VantroLanguage::english ? "Volcengine" : "火山引擎");
        EXPECT_EQ(view->footerStatusText(),
            language == VantroLanguage::english ? QStringLiteral("Selected: Alibaba Bailian · DeepSeek")
                                                : QStringLiteral("已选择：阿里云百炼 · DeepSeek"));
        for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            // The appearance is forced on the finished page, so the existing widgets have to
            // follow it.
            Appearance::force(&root, scheme);
            EXPECT_FALSE(
                test::saveWidgetScreenshot(&root, "custom-ai-page-" + suffix(language, scheme)).isEmpty());
        }
        // An empty value takes the forced appearance off again, so the checks below and the next
        // round do not inherit the dark one.
        Appearance::force(&root, std::nullopt);
        // Only the selected cards are lifted, and only while custom AI is on.
        EXPECT_TRUE(isLifted(view->asrCards()[0]));
        EXPECT_FALSE(isLifted(view->asrCards()[1]));
        // Index 2 is DeepSeek, the stored optimization selection; index 0 of the speech cards is
        // the stored one there.
        EXPECT_TRUE(isLifted(view->optimizationCards()[2]));
        EXPECT_FALSE(isLifted(view->optimizationCards()[0]));

        // Switching off is an edit like any other: it changes the coordinator's draft at once and
        // waits for Save. Save therefore becomes available while Test and the cards go dead.
        view->enableSwitch()->click();
        EXPECT_FALSE(isLifted(view->asrCards()[0])) << "selected, but custom AI is off";
        EXPECT_FALSE(coordinator.configuration().isEnabled);
        EXPECT_TRUE(view->saveButton()->isEnabled());
        EXPECT_FALSE(view->testButton()->isEnabled());
        EXPECT_FALSE(view->asrCards()[0]->isEnabled()) << "cards are off while custom providers are";
        EXPECT_EQ(view->footerStatusText(), CustomAISettingsCopy::make(language).cloudStatus);
        EXPECT_FALSE(test::saveWidgetScreenshot(&root, "custom-ai-page-off-" + suffix(language)).isEmpty());
    }
}

// The status text comes from a static function, so no page or coordinator is needed. What matters
// is the last two rows: when no name is left, the whole sentence changes, so "Selected: " never
// stands alone.
TEST(CustomAISettingsFooter, NamesWhatIsSelectedAndNeverEndsOnABarePrefix)
{
    struct Case {
        const char* name;
        std::optional<QString> asr;
        std::optional<QString> optimization;
        const char16_t* chinese;
        const char16_t* english;
    };
    const Case cases[] = {
        { "both", QStringLiteral("Bailian"), QStringLiteral("DeepSeek"), u"已选择：Bailian · DeepSeek",
            u"Selected: Bailian · DeepSeek" },
        { "speech only", QStringLiteral("Bailian"), std::nullopt, u"已选择：Bailian", u"Selected: Bailian" },
        { "optimization only", std::nullopt, QStringLiteral("DeepSeek"), u"已选择：DeepSeek",
            u"Selected: DeepSeek" },
        // A selected provider the catalog no longer has contributes no name either.
        { "neither", std::nullopt, std::nullopt, u"尚未选择服务", u"No service selected yet" },
        { "empty names", QString(), QString(), u"尚未选择服务", u"No service selected yet" },
    };
    for (const Case& row : cases) {
        for (const auto language : allVantroLanguages) {
            SCOPED_TRACE(std::string(row.name) + " " + rawValue(language).toStdString());
            EXPECT_EQ(CustomAISettingsView::selectionStatus(
                          CustomAISettingsCopy::make(language), row.asr, row.optimization),
                QString::fromUtf16(language == VantroLanguage::english ? row.english : row.chinese));
        }
    }
}

// Walks one page through loading, the alert for unsaved changes with its answers, and the alert
// for a configuration that cannot be saved. Each step starts from the state the one before left
// behind, so their order cannot be changed freely.
TEST_F(CustomAISettingsViewTest, LoadingVeilAndAlertCard)
{
    show(VantroLanguage::simplifiedChinese);
    coordinator.forgetSecrets(); // back to loading, as after leaving the settings
    EXPECT_TRUE(view->isLoadingVeilShown());
    EXPECT_FALSE(view->enableSwitch()->isEnabled());
    EXPECT_FALSE(test::saveWidgetScreenshot(&root, "custom-ai-page-loading").isEmpty());

    runUntilFinished(coordinator.load());
    // A model other than the stored one makes the draft differ from what is saved. Without this
    // difference Cancel would have nothing to ask about.
    coordinator.selectModel("qwen3-asr-flash-2026-02-10", Category::asr);
    view->cancelButton()->click();
    ASSERT_EQ(coordinator.alert(), CustomAISettingsAlert::unsavedChanges);
    ASSERT_NE(view->alertCard(), nullptr);
    EXPECT_FALSE(view->alertCard()->isHidden());
    ASSERT_EQ(view->alertButtons().size(), 3);
    EXPECT_FALSE(test::saveWidgetScreenshot(&root, "custom-ai-alert-unsaved").isEmpty());
    // Keeping on editing only dismisses the alert. The edit survives, which is why the next Cancel
    // can raise the same alert again.
    view->alertButtons()[0]->click(); // keep editing
    EXPECT_FALSE(coordinator.alert());
    EXPECT_TRUE(coordinator.hasUnsavedChanges());

    view->cancelButton()->click();
    view->alertButtons()[1]->click(); // discard
    EXPECT_FALSE(coordinator.hasUnsavedChanges());
    EXPECT_FALSE(coordinator.alert());

    // The scope changes on the living page, and the alert raised afterwards must already be in the
    // new language.
    LanguageScope::apply(&root, VantroLanguage::english);
    coordinator.selectModel("qwen3-asr-flash-2026-02-10", Category::asr);
    view->cancelButton()->click();
    ASSERT_EQ(view->alertButtons().size(), 3);
    EXPECT_EQ(view->alertButtons()[1]->text(), QStringLiteral("Don\u2019t Save"));
    EXPECT_FALSE(test::saveWidgetScreenshot(&root, "custom-ai-alert-unsaved-en").isEmpty());
    view->alertButtons()[0]->click();
    // The leading space makes the key invalid. Save then reports it in an alert with a single
    // button, since there is nothing to choose.
    coordinator.setField(CustomAIFieldID::apiKey, " bad", Category::asr);
    view->saveButton()->click();
    // Saving is not finished when the click returns, so pending work has to run before the alert
    // is looked at.
    test::drain();
    ASSERT_EQ(coordinator.alert(), CustomAISettingsAlert::invalidConfiguration);
    EXPECT_EQ(view->alertButtons().size(), 1);
    EXPECT_FALSE(test::saveWidgetScreenshot(&root, "custom-ai-alert-invalid-en").isEmpty());
}

// First the pure arithmetic of height and position, then the same numbers on real sheets for every
// provider the page offers.
TEST_F(CustomAISettingsViewTest, SheetHeightFollowsTheProvidersFields)
{
    // Zero fields get the height for one. From there each field adds 80: 300, 380 for two and 460
    // for three. The top edge moves up by 25 with each step, from 100 to 75 to 50.
    EXPECT_EQ(CustomAIConfigurationSheet::heightForFieldCount(0), 300);
    EXPECT_EQ(CustomAIConfigurationSheet::heightForFieldCount(1), 300);
    EXPECT_EQ(CustomAIConfigurationSheet::heightForFieldCount(2), 380);
    EXPECT_EQ(CustomAIConfigurationSheet::heightForFieldCount(3), 460);
    EXPECT_EQ(CustomAIConfigurationSheet::offsetForHeight(300), QPoint(50, 100));
    EXPECT_EQ(CustomAIConfigurationSheet::offsetForHeight(380), QPoint(50, 75));
    EXPECT_EQ(CustomAIConfigurationSheet::offsetForHeight(460), QPoint(50, 50));

    show(VantroLanguage::simplifiedChinese);
    // Every offered provider: alibaba-bailian and deepseek are the stored selections (three
    // buttons, Save primary), the others are not (four, Save and Enable primary).
    struct Case {
        const char* name;
        std::function<void()> open;
        int height;
        int buttons;
    };
    // The expected height tells the number of fields. Volcengine for optimization is the only
    // entry at 380, because it takes an endpoint ID besides the key.
    const Case cases[] = {
        { "asr-alibaba", [&] { coordinator.beginEditingASRProvider(ASR::alibabaBailian); }, 300, 3 },
        { "asr-volcengine", [&] { coordinator.beginEditingASRProvider(ASR::volcengine); }, 300, 4 },
        { "optimization-alibaba",
            [&] { coordinator.beginEditingOptimizationProvider(Optimization::alibabaBailian); }, 300, 4 },
        { "optimization-volcengine",
            [&] { coordinator.beginEditingOptimizationProvider(Optimization::volcengine); }, 380, 4 },
        { "optimization-deepseek",
            [&] { coordinator.beginEditingOptimizationProvider(Optimization::deepSeek); }, 300, 3 },
        { "optimization-kimi", [&] { coordinator.beginEditingOptimizationProvider(Optimization::kimi); }, 300,
            4 },
        { "optimization-glm", [&] { coordinator.beginEditingOptimizationProvider(Optimization::glm); }, 300,
            4 },
    };
    for (const auto language : allVantroLanguages) {
        LanguageScope::apply(&root, language);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Opening goes through the coordinator alone; the page has to notice and create the
            // sheet, which is fetched anew in each round.
            c.open();
            auto* sheet = view->sheet();
            ASSERT_NE(sheet, nullptr);
            EXPECT_EQ(sheet->size(), QSize(620, c.height));
            EXPECT_EQ(sheet->pos(), CustomAIConfigurationSheet::offsetForHeight(c.height));
            ASSERT_EQ(sheet->buttons().size(), c.buttons);
            for (auto* button : sheet->buttons())
                EXPECT_EQ(button->y(), c.height - 66);
            // Exactly one of Save and Save and Enable is primary. With three buttons it is the
            // third, Save; with four the emphasis moves to the last one.
            EXPECT_EQ(sheet->buttons()[2]->isPrimary(), c.buttons == 3);
            if (c.buttons == 4) {
                EXPECT_TRUE(sheet->buttons()[3]->isPrimary());
                EXPECT_FALSE(sheet->buttons()[3]->text().contains('\n')) << "Save and Enable is one line";
                EXPECT_GE(sheet->buttons()[3]->width(), sheet->buttons()[3]->titleWidth() + 24);
            }
            for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                Appearance::force(&root, scheme);
                EXPECT_FALSE(test::saveWidgetScreenshot(&root,
                    QStringLiteral("custom-ai-sheet-%1-%2")
                        .arg(QString::fromLatin1(c.name), suffix(language, scheme)))
                                 .isEmpty());
            }
            Appearance::force(&root, std::nullopt);
            coordinator.cancelEditing();
            // The sheet is gone as soon as editing is cancelled, so a pointer from before must not
            // be used after this.
            EXPECT_EQ(view->sheet(), nullptr);
        }
    }
}

TEST_F(CustomAISettingsViewTest, AProviderWithThreeFieldsGetsTheTallestSheet)
{
    show(VantroLanguage::english);
    for (const auto language : allVantroLanguages) {
        LanguageScope::apply(&root, language);
        coordinator.beginEditingASRProvider(ASR::tencentCloud);
        // Built by hand instead of taken from the page, because the provider lookup has to be
        // replaced: the offered catalog has none with three fields. With root as parent it uses
        // the same coordinates as the page's own sheet.
        auto* sheet = new CustomAIConfigurationSheet(coordinator, Category::asr, &root, compatibleProvider);
        // The sheet sets its height from the fields, but whoever creates it has to place it.
        sheet->move(CustomAIConfigurationSheet::offsetForHeight(sheet->height()));
        sheet->show();
        EXPECT_EQ(sheet->size(), QSize(620, 460));
        EXPECT_EQ(sheet->pos(), QPoint(50, 50));
        ASSERT_EQ(sheet->fieldEditors().size(), 3);
        // Only the application ID is readable; both credentials are masked, so masking goes by
        // field and not by position.
        EXPECT_EQ(sheet->fieldEditors()[0]->echoMode(), QLineEdit::Normal) << "AppID";
        EXPECT_EQ(sheet->fieldEditors()[1]->echoMode(), QLineEdit::Password) << "SecretID";
        EXPECT_EQ(sheet->fieldEditors()[2]->echoMode(), QLineEdit::Password) << "SecretKey";
        EXPECT_LT(sheet->modelPicker()->geometry().bottom(), sheet->buttons()[0]->y() - 20)
            << "the model row clears the status line";
        EXPECT_EQ(sheet->buttons()[0]->y(), 394);
        for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
            Appearance::force(&root, scheme);
            EXPECT_FALSE(test::saveWidgetScreenshot(
                &root, QStringLiteral("custom-ai-sheet-three-fields-%1").arg(suffix(language, scheme)))
                             .isEmpty());
        }
        Appearance::force(&root, std::nullopt);
        // Deleted before editing ends, because its lookup has no provider to return once the
        // coordinator holds no edited ID.
        delete sheet;
        coordinator.cancelEditing();
    }
}

// The same sheet is read in both languages without being reopened. Titles, placeholders and
// buttons therefore have to be set again when the scope changes, not just when the sheet is built.
TEST_F(CustomAISettingsViewTest, TheSheetTitleAndTexts)
{
    show(VantroLanguage::simplifiedChinese);
    coordinator.beginEditingOptimizationProvider(Optimization::volcengine);
    auto* sheet = view->sheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "配置 火山引擎");
    EXPECT_EQ(sheet->fieldEditors()[0]->placeholderText(), "请输入API Key");
    EXPECT_EQ(sheet->buttons()[0]->text(), "测试配置");
    EXPECT_EQ(sheet->buttons()[3]->text(), "保存并启用");
    LanguageScope::apply(&root, VantroLanguage::english);
    EXPECT_EQ(sheet->title(), "Volcengine") << "no prefix in English";
    EXPECT_EQ(sheet->fieldEditors()[1]->placeholderText(), "Enter Endpoint ID (optional)");
    EXPECT_EQ(sheet->buttons()[0]->text(), "Test");
    EXPECT_EQ(sheet->buttons()[3]->text(), "Save and Enable");
}

// After a test, the sheet's status says how it went, beside the buttons and clear of them,
// whatever the failure and the language; every button keeps its title on one line.
TEST_F(CustomAISettingsViewTest, EveryTestOutcomeFitsBesideTheButtons)
{
    // A null error means the provider test succeeds. The English text is compared only for
    // failures, so for the first row it merely says what is expected.
    struct Outcome {
        const char* name;
        std::exception_ptr error;
        const char16_t* english;
    };
    // HTTP statuses have to be told apart: 401 is about the credentials, 403 about permission or
    // the model, 429 about the rate, 400 about the request, while 503 is reported like a network
    // failure.
    const Outcome outcomes[] = {
        { "passed", nullptr, u"Passed" },
        { "microphone", std::make_exception_ptr(AudioCaptureError(AudioCaptureError::Code::microphoneUnavailable)),
            u"Microphone unavailable" },
        { "audio", std::make_exception_ptr(CustomAIProviderError(CustomAIProviderError::Code::unusableAudio)),
            u"No speech detected" },
        { "network", std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(503)), u"Network error" },
        { "authentication", std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(401)),
            u"Authentication failed" },
        { "permission", std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(403)),
            u"Permission or model unavailable" },
        { "rate-limit", std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(429)), u"Rate limit reached" },
        { "invalid-request", std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(400)), u"Invalid request" },
        { "incompatible", std::make_exception_ptr(CustomAIProviderError(CustomAIProviderError::Code::invalidResponse)),
            u"Incompatible response" },
    };
    for (const auto language : allVantroLanguages) {
        show(language);
        // Another provider than the one in use: Test, Cancel, Save and Save and Enable.
        coordinator.beginEditingASRProvider(ASR::volcengine);
        // Every field gets a value, so that the outcome comes from the fake tester and not from a
        // field left empty.
        for (const CustomAIFieldDescriptor& field : CustomAIProviderCatalog::asrProvider(ASR::volcengine)->fields)
            coordinator.setField(field.id, QStringLiteral("value-1"), Category::asr);
        auto* sheet = view->sheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->buttons().size(), 4);
        for (const Outcome& outcome : outcomes) {
            SCOPED_TRACE(std::string(outcome.name) + " " + suffix(language).toStdString());
            // The fake is told its result before each run. Since the assignment happens for every
            // row, a failure cannot carry over to the next one.
            tester->error = outcome.error;
            runUntilFinished(coordinator.test(CustomAITestScope::asr));
            if (language == VantroLanguage::english && outcome.error)
                EXPECT_EQ(sheet->statusText(), QString::fromUtf16(outcome.english));
            for (auto* button : sheet->buttons()) {
                EXPECT_FALSE(button->text().contains(u'\n'));
                EXPECT_GE(button->width(), button->titleWidth() + 24) << button->text().toStdString();
            }
            // A QRect's right() is the last pixel inside, hence the plus 1 before the gap of 12.
            // If one button ends at right() 299, the next may start at 312 at the earliest.
            for (qsizetype index = 1; index < sheet->buttons().size(); ++index)
                EXPECT_GE(sheet->buttons()[index]->x(), sheet->buttons()[index - 1]->geometry().right() + 1 + 12);
            // The last button ends 28 short of the sheet's width of 620 whatever the titles are,
            // so longer titles push the row to the left, towards the status.
            EXPECT_EQ(sheet->buttons().back()->geometry().right() + 1, 592);
            for (const ColorScheme scheme : { ColorScheme::light, ColorScheme::dark }) {
                Appearance::force(&root, scheme);
                // The fit check finds a status that runs into the Test button.
                EXPECT_FALSE(test::saveWidgetScreenshot(&root,
                    QStringLiteral("custom-ai-sheet-tested-%1-%2").arg(QLatin1StringView(outcome.name), suffix(language, scheme)))
                                 .isEmpty());
            }
            Appearance::force(&root, std::nullopt);
        }
        coordinator.cancelEditing();
    }
}

// Follows a typed key to each place it could show up: the draft, which must have it, and the
// display, the accessibility interface and the clipboard, which must not.
TEST_F(CustomAISettingsViewTest, SecretFieldsAreMaskedAndEditsReachTheDrafts)
{
    show(VantroLanguage::english);
    coordinator.beginEditingOptimizationProvider(Optimization::volcengine);
    auto* sheet = view->sheet();
    ASSERT_NE(sheet, nullptr);
    const auto editors = sheet->fieldEditors();
    ASSERT_EQ(editors.size(), 2);
    EXPECT_EQ(editors[0]->echoMode(), QLineEdit::Password);
    EXPECT_EQ(editors[0]->placeholderText(), "Enter API Key");
    EXPECT_EQ(editors[1]->echoMode(), QLineEdit::Normal) << "the endpoint is not a secret";

    // Real key events are used instead of setText, so the path from a keystroke to the coordinator
    // is covered. The draft has the value right after typing, with no step to confirm it.
    editors[0]->setFocus();
    QTest::keyClicks(editors[0], "sk-volc");
    EXPECT_EQ(coordinator.fieldValue(CustomAIFieldID::apiKey, Category::optimization), "sk-volc");
    EXPECT_NE(editors[0]->displayText(), "sk-volc");
    EXPECT_FALSE(editors[0]->displayText().contains("sk"));
    // Nothing of it reaches assistive technology or the clipboard.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(editors[0]);
    ASSERT_NE(accessible, nullptr);
    EXPECT_FALSE(accessible->text(QAccessible::Value).contains("sk"));
    // The text interface is optional in Qt, so it is checked only where the field offers one. It
    // is a second way to the content besides the value.
    if (QAccessibleTextInterface* text = accessible->textInterface())
        EXPECT_FALSE(text->text(0, text->characterCount()).contains("sk"));
    EXPECT_EQ(accessible->text(QAccessible::Name), "API Key");
    EXPECT_EQ(editors[0]->contextMenuPolicy(), Qt::NoContextMenu);
    // A known text is planted first. If copy or cut put anything on the clipboard, even the
    // masking characters, it would no longer read "before".
    QGuiApplication::clipboard()->setText("before");
    editors[0]->selectAll();
    QTest::keySequence(editors[0], QKeySequence::Copy);
    QTest::keySequence(editors[0], QKeySequence::Cut);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    // Typing over a full selection has to replace the key; if it were appended, the draft would
    // hold it twice.
    editors[0]->selectAll();
    QTest::keyClicks(editors[0], "sk-volc");
    EXPECT_EQ(coordinator.fieldValue(CustomAIFieldID::apiKey, Category::optimization), "sk-volc");
    QTest::keyClicks(editors[1], "ep-1");
    EXPECT_EQ(coordinator.fieldValue(CustomAIFieldID::endpointID, Category::optimization), "ep-1");
    EXPECT_EQ(sheet->statusText(), "Not tested");
    EXPECT_FALSE(test::saveWidgetScreenshot(&root, "custom-ai-sheet-typed-en").isEmpty());
}

// Choosing with the mouse: the list opens on a click and a choice closes it again. The chosen
// model goes straight into the coordinator's draft, without pressing Save.
TEST_F(CustomAISettingsViewTest, ModelListOpensBelowThePickerAndChoosing)
{
    show(VantroLanguage::english);
    coordinator.beginEditingOptimizationProvider(Optimization::kimi);
    EXPECT_FALSE(view->sheet()->modelPicker()->isEnabled()) << "one model: nothing to choose";
    coordinator.cancelEditing();

    coordinator.beginEditingOptimizationProvider(Optimization::deepSeek);
    auto* sheet = view->sheet();
    EXPECT_EQ(sheet->currentModelName(), "DeepSeek V4 Flash");
    sheet->modelPicker()->click();
    EXPECT_TRUE(sheet->isModelListPresented());
    auto* option = sheet->findChild<QAbstractButton*>("custom-ai.model-option.deepseek-v4-pro");
    ASSERT_NE(option, nullptr);
    // The option's own position is relative to its parent inside the list. mapTo turns it into
    // sheet coordinates, so it can be compared with the picker's.
    EXPECT_EQ(option->mapTo(sheet, QPoint()).y(), sheet->modelPicker()->y() + 44 + 40);
    EXPECT_FALSE(test::saveWidgetScreenshot(&root, "custom-ai-sheet-models-en").isEmpty());
    option->click();
    EXPECT_FALSE(sheet->isModelListPresented());
    EXPECT_EQ(sheet->currentModelName(), "DeepSeek V4 Pro");
    EXPECT_EQ(coordinator.configuration().optimizationProfiles.at("deepseek").modelID, "deepseek-v4-pro");
}

// The same list without a mouse. Focus is the thing to follow: it goes from the picker to an
// option when the list opens, and must come back however the list is closed.
TEST_F(CustomAISettingsViewTest, TheModelListWorksFromTheKeyboard)
{
    show(VantroLanguage::english);
    // Widgets report keyboard focus only in the active window, so here root really has to be shown
    // and activated.
    root.show();
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    coordinator.beginEditingOptimizationProvider(Optimization::deepSeek);
    auto* sheet = view->sheet();
    QAbstractButton* picker = sheet->modelPicker();
    const QString before = sheet->currentModelName();
    picker->setFocus();
    ASSERT_TRUE(picker->hasFocus());

    // Escape on a closed field does nothing; Down opens the list on the current model.
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isModelListPresented());
    QTest::keyClick(picker, Qt::Key_Down);
    ASSERT_TRUE(sheet->isModelListPresented());
    // Options are looked up after the list has been opened, by an object name that ends in the
    // model's ID.
    auto* current = sheet->findChild<QAbstractButton*>("custom-ai.model-option.deepseek-v4-flash");
    auto* pro = sheet->findChild<QAbstractButton*>("custom-ai.model-option.deepseek-v4-pro");
    ASSERT_NE(current, nullptr);
    ASSERT_NE(pro, nullptr);
    EXPECT_TRUE(current->hasFocus());

    // Escape closes it without choosing and gives the field its focus back.
    QTest::keyClick(current, Qt::Key_Escape);
    EXPECT_FALSE(sheet->isModelListPresented());
    EXPECT_TRUE(picker->hasFocus());
    EXPECT_EQ(sheet->currentModelName(), before);

    // Return opens it too; Up stops at the first model, Down moves on, Return chooses.
    QTest::keyClick(picker, Qt::Key_Return);
    ASSERT_TRUE(sheet->isModelListPresented());
    // The list was closed and opened again, so the option is looked up anew and the earlier
    // pointer is not relied on.
    current = sheet->findChild<QAbstractButton*>("custom-ai.model-option.deepseek-v4-flash");
    ASSERT_NE(current, nullptr);
    QTest::keyClick(current, Qt::Key_Up);
    EXPECT_TRUE(current->hasFocus());
    QTest::keyClick(current, Qt::Key_Down);
    pro = sheet->findChild<QAbstractButton*>("custom-ai.model-option.deepseek-v4-pro");
    ASSERT_NE(pro, nullptr);
    EXPECT_TRUE(pro->hasFocus());
    // The list does not wrap around: Down on the last entry leaves the focus where it is, as Up
    // does on the first.
    QTest::keyClick(pro, Qt::Key_Down);
    EXPECT_TRUE(pro->hasFocus()) << "the last model stays chosen at the end of the list";
    EXPECT_FALSE(test::saveWidgetScreenshot(&root, "custom-ai-sheet-models-keyboard-en").isEmpty());
    QTest::keyClick(pro, Qt::Key_Return);
    // One turn of the event loop lets the work that follows the key press finish before the closed
    // list and the returned focus are checked.
    test::runOneTurn();
    EXPECT_FALSE(sheet->isModelListPresented());
    EXPECT_EQ(sheet->currentModelName(), "DeepSeek V4 Pro");
    EXPECT_EQ(coordinator.configuration().optimizationProfiles.at("deepseek").modelID, "deepseek-v4-pro");
    EXPECT_TRUE(picker->hasFocus());

    // A provider with one model has nothing to open.
    coordinator.cancelEditing();
    // Cancelling ended the earlier sheet, so from here on the picker is reached through the page
    // and not through the pointers from above.
    coordinator.beginEditingOptimizationProvider(Optimization::kimi);
    QTest::keyClick(view->sheet()->modelPicker(), Qt::Key_Down);
    EXPECT_FALSE(view->sheet()->isModelListPresented());
}

} // namespace
} // namespace vantro
