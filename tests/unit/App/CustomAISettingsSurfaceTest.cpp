// The custom AI settings in the running product: the ready screen's settings menu opens the
// page over the production settings surface, and a save made on the page reaches the stores
// that the next dictation's connection router and the diagnostics read.
#include "App/CustomAISettingsSurface.h"
#include "App/ProductionSubsystems.h"
#include "CustomAI/CustomAIProviderService.h"
#include "CustomAI/UserDefaultsCustomAIConfigurationStore.h"
#include "UI/CustomAI/CustomAIConfigurationSheet.h"
#include "UI/CustomAI/CustomAISettingsButton.h"
#include "UI/CustomAI/CustomAISettingsView.h"
#include "UI/ProductHomeView.h"
#include "UI/ProductRootView.h"
#include "UI/VantroStatusSettingsMenu.h"

#include "../App/ProductRuntimeFixture.h"
#include "../CustomAI/FakeCustomAIHTTPTransport.h"
#include "../CustomAI/FakeCustomAISettingsStores.h"
#include "Domain/FakeDictationAccessTokenProvider.h"
#include "support/WidgetScreenshot.h"

#include <QLineEdit>
#include <QTest>

namespace vantro {
namespace {

using test::runUntil;
using test::runUntilFinished;
using Category = CustomAIServiceCategory;

// A type of its own, so that nextDictationIsCustom() reads only this failure as "went to the
// cloud". Any other exception still fails the test.
struct NoCloudSession : std::runtime_error {
    NoCloudSession()
        : std::runtime_error("the cloud was asked for a session")
    {
    }
};

// Puts the real page, runtime and session factory over in-memory stores. The settings and the
// session factory are given the same services, and this is how a save on the page can be seen in
// the next dictation.
class CustomAISettingsSurfaceTest : public test::ProductRuntimeFixture {
protected:
    void SetUp() override
    {
        // Any cloud session fails at its token, so a session that comes back is a custom one.
        tokens->error = std::make_exception_ptr(NoCloudSession());
        // The capture factory returns a null pointer, as these tests record no audio through the
        // settings.
        customAISettings = ProductionSubsystems::makeCustomAISettings(services,
            [] { return std::shared_ptr<DictationAudioCapturing>(); }, continuousClock);
        makeRuntime();
        launchSignedIn();
        ASSERT_EQ(coordinator().phase().kind(), ProductPhase::Kind::ready);

        ProductRootView::HostActions actions;
        // The actions copy this plain pointer, so they must not run after the runtime is gone.
        // TearDown therefore destroys root first.
        ProductRuntime* const host = runtime.get();
        actions.showCustomAISettings = [host] { host->presentCustomAISettings(); };
        actions.showMembership = [host] { host->presentMembership(); };
        ProductRootView::Surfaces surfaces;
        surfaces.customAISettings = CustomAISettingsSurface::viewFactory(runtime->customAISettings());
        root = std::make_unique<ProductRootView>(coordinator(), std::move(actions), std::move(surfaces),
            BundledVantroTextDocumentRepository {}, continuousClock);
        // Carries the runtime's choice of surface to the widget. Without it
        // presentCustomAISettings() would change the runtime while the window stayed on the old
        // screen. With root as the context object, the connection ends when root does.
        QObject::connect(runtime.get(), &ProductRuntime::changed, root.get(),
            [this] { root->setReadySurface(runtime->readySurface()); });
    }

    void TearDown() override
    {
        // Root refers to the coordinator and holds actions that point to the runtime, so it goes
        // before the base class takes those down.
        root.reset();
        test::ProductRuntimeFixture::TearDown();
    }

    // The cast is unchecked and relies on SetUp having installed the surface that
    // ProductionSubsystems makes.
    CustomAISettingsCoordinator& settings()
    {
        return static_cast<CustomAISettingsSurface*>(runtime->customAISettings())->coordinator();
    }

    // Opens the settings from the status centre's menu, as the user does, and waits for the load.
    CustomAISettingsView* openFromMenu()
    {
        // Works only from the status centre. On any other screen the cast gives null, and the
        // helper reports a failure and returns null, which is why callers assert on the page.
        auto* home = qobject_cast<ProductHomeView*>(root->currentScreen());
        if (!home) {
            ADD_FAILURE() << "the ready screen is not the status centre";
            return nullptr;
        }
        home->settingsMenu()->rows()[0]->click();
        drain();
        EXPECT_EQ(root->screen(), ProductRootView::Screen::customAISettings);
        auto* page = qobject_cast<CustomAISettingsView*>(root->currentScreen());
        EXPECT_NE(page, nullptr);
        // The page appears before its contents have been loaded. Clicks made before the ready
        // state would act on settings that are not there yet.
        EXPECT_TRUE(runUntil([&] { return settings().loadState() == CustomAISettingsLoadState::ready; }));
        return page;
    }

    // Opens a card's sheet, types the key, and keeps it with "Save and Enable".
    static void configure(CustomAISettingsView& page, QAbstractButton* card, const QString& key)
    {
        card->click();
        CustomAIConfigurationSheet* sheet = page.sheet();
        ASSERT_NE(sheet, nullptr);
        // Checked before buttons()[3] is used below, because a sheet with fewer buttons would put
        // the index out of range.
        ASSERT_EQ(sheet->buttons().size(), 4) << "a provider not yet selected offers Save and Enable";
        QTest::keyClicks(sheet->fieldEditors()[0], key);
        sheet->buttons()[3]->click();
        // The sheet closes at once and the key is only part of the page's draft; writing to the
        // stores is left to the page's own save button.
        EXPECT_EQ(page.sheet(), nullptr);
    }

    // The session the next dictation gets; false when the router went to the cloud.
    bool nextDictationIsCustom()
    {
        // Asks for a session as a new dictation would. Custom settings give a session with the
        // custom backend, while the cloud route needs a token and fails with NoCloudSession, which
        // becomes false.
        try {
            const DictationStreamingSession session = runUntilFinished(streaming());
            return session.backend == DictationBackend::custom;
        } catch (const NoCloudSession&) {
            return false;
        }
    }

    // The stores are kept as members so that the tests can look into them directly. They must be
    // declared above services, whose initialiser uses them.
    std::shared_ptr<InMemoryUserDefaults> userDefaults = std::make_shared<InMemoryUserDefaults>();
    std::shared_ptr<test::FakeCustomAISecretStore> keyring = std::make_shared<test::FakeCustomAISecretStore>();
    std::shared_ptr<test::FakeCustomAIHTTPTransport> http = std::make_shared<test::FakeCustomAIHTTPTransport>();
    ProductionSubsystems::CustomAIServices services { std::make_shared<UserDefaultsCustomAIConfigurationStore>(
                                                          userDefaults),
        keyring, std::make_shared<CustomAIProviderService>(http) };
    // Must come before streaming, which receives it. SetUp sets only the error on this same
    // object, so the factory built earlier sees it.
    std::shared_ptr<test::FakeDictationAccessTokenProvider> tokens
        = std::make_shared<test::FakeDictationAccessTokenProvider>();
    // Built once per test and called again for each dictation, so a changed answer comes from what
    // is stored and not from a new factory.
    AppDependencies::StreamingSessionFactory streaming = ProductionSubsystems::makeStreamingSessionFactory(
        *ProductConfiguration::make(QUrl("https://api.example.com"), QUrl("wss://rt.example.com")), tokens,
        services);
    std::unique_ptr<ProductRootView> root;
};

TEST_F(CustomAISettingsSurfaceTest, ASaveOnThePageReachesTheNextDictation)
{
    EXPECT_FALSE(nextDictationIsCustom()) << "nothing stored: the cloud";

    CustomAISettingsView* page = openFromMenu();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(runtime->readySurface(), ProductReadySurface::customAISettings);
    EXPECT_FALSE(test::saveWidgetScreenshot(root.get(), "custom-ai-ready-screen").isEmpty());

    // Nothing is stored yet and the switch starts off, so this click turns custom AI on.
    page->enableSwitch()->click();
    // One card of each kind is filled in. The chosen indexes decide which keyring entries are
    // expected after the save.
    configure(*page, page->asrCards()[0], "sk-asr-typed");
    configure(*page, page->optimizationCards()[2], "sk-chat-typed");
    EXPECT_TRUE(keyring->items.empty()) << "nothing is stored before Save";
    // The draft is complete at this point, but the router must still choose the cloud, as it reads
    // the stores and not the open page.
    EXPECT_FALSE(nextDictationIsCustom());

    page->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return runtime->readySurface() == ProductReadySurface::statusCenter; }))
        << "a successful save closes the page";
    // Lets the change of surface reach the window before its screen is checked.
    drain();
    EXPECT_EQ(root->screen(), ProductRootView::Screen::statusCenter);
    EXPECT_EQ(keyring->items["asr.alibaba-bailian.api-key"], "sk-asr-typed");
    EXPECT_EQ(keyring->items["optimization.deepseek.api-key"], "sk-chat-typed");

    EXPECT_TRUE(nextDictationIsCustom()) << "the router reads what the page saved";
    EXPECT_EQ(settings().loadState(), CustomAISettingsLoadState::loading)
        << "the closed page keeps no secrets: the next opening loads again";

    // Opened again, the page shows what is stored; switching off and saving sends the next
    // dictation back to the cloud.
    page = openFromMenu();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(settings().configuration().isEnabled);
    // The stored configuration was loaded as enabled, so the same click now turns it off.
    page->enableSwitch()->click();
    page->saveButton()->click();
    ASSERT_TRUE(runUntil([&] { return runtime->readySurface() == ProductReadySurface::statusCenter; }));
    EXPECT_FALSE(nextDictationIsCustom());
    EXPECT_EQ(keyring->items["optimization.deepseek.api-key"], "sk-chat-typed") << "switching off keeps keys";
}

TEST_F(CustomAISettingsSurfaceTest, LeavingByAnotherRouteForgetsTheTypedSecretAndWritesNothing)
{
    CustomAISettingsView* page = openFromMenu();
    ASSERT_NE(page, nullptr);
    page->enableSwitch()->click();
    page->optimizationCards()[3]->click();
    ASSERT_NE(page->sheet(), nullptr);
    QTest::keyClicks(page->sheet()->fieldEditors()[0], "sk-abandoned");
    // Makes sure that the typed key has reached the coordinator. Without this, the checks after
    // leaving could pass just because there was nothing to forget.
    ASSERT_EQ(settings().fieldValue(CustomAIFieldID::apiKey, Category::optimization), "sk-abandoned");

    // Leaves the page while the sheet is open, with neither a save nor a cancel, so the clean-up
    // must come from the change of surface.
    runtime->presentMembership();
    drain();
    EXPECT_EQ(root->screen(), ProductRootView::Screen::membership);
    EXPECT_FALSE(settings().hasUnsavedChanges());
    EXPECT_FALSE(settings().editingCategory());
    EXPECT_EQ(settings().loadState(), CustomAISettingsLoadState::loading);
    EXPECT_TRUE(keyring->items.empty());
    // The defaults start out empty, so a missing value under this key shows that the configuration
    // was not written, just as the empty keyring shows it for the secret.
    EXPECT_FALSE(userDefaults->data(UserDefaultsCustomAIConfigurationStore::currentKey).has_value());

    // Back from membership to the status centre, then the settings again: what is stored.
    runtime->dismissMembership();
    drain();
    page = openFromMenu();
    ASSERT_NE(page, nullptr);
    // Opening a provider's editor would bring back a key that had been kept in memory or stored.
    // An empty field shows that the abandoned one is in neither place.
    settings().beginEditingOptimizationProvider(CustomAIOptimizationProviderID::kimi);
    EXPECT_EQ(settings().fieldValue(CustomAIFieldID::apiKey, Category::optimization), QString());
}

} // namespace
} // namespace vantro
