// The settings coordinator's provider tests and alerts: scopes, failure categories, late
// results and what raises and clears each alert.
#include "API/NetworkTransportError.h"
#include "Audio/AudioCaptureError.h"
#include "CustomAI/CustomAIPipelineError.h"
#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIRuntimeConfigurationError.h"
#include "CustomAI/CustomAISecretStoreError.h"
#include "CustomAI/CustomAISettingsCoordinator.h"
#include "CustomAI/CustomAITestFailureClassification.h"
#include "Support/CancellationError.h"
#include "Support/Spawn.h"

#include "CustomAISettingsCoordinatorFixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace vantro {
namespace {

using test::enabledDocument;
using test::Gate;
using test::runUntil;
using test::runUntilFinished;
using ASR = CustomAIASRProviderID;
using Optimization = CustomAIOptimizationProviderID;
using Field = CustomAIFieldID;
using Category = CustomAIServiceCategory;
using Scope = CustomAITestScope;
using Status = CustomAITestStatus;
using Failure = CustomAITestFailureCategory;
using Alert = CustomAISettingsAlert;

// Drives the classifier from a table, so the whole mapping can be read in one place. The error's
// type decides first, and for provider errors the code or HTTP status decides further. Among the
// statuses, 401, 403, 404 and 429 have their own meaning, the other 4xx rows (400 and 418) become
// an invalid request, and 302 and 500 count as network trouble.
TEST(CustomAITestFailureClassificationTest, SortsEveryFailureIntoItsCategory)
{
    using Provider = CustomAIProviderError;
    using Pipeline = CustomAIPipelineError;
    // The error is held as an exception_ptr because the rows throw unrelated types, which could
    // not otherwise share one field.
    struct Case {
        const char* name;
        std::exception_ptr error;
        Failure expected;
    };
    // Builds a provider error that differs only in its status, so the numeric rows test the status
    // mapping alone. The 418 row stands for a 4xx code without a case of its own and must land
    // where 400 does.
    const auto status = [](int code) { return std::make_exception_ptr(Provider::withHTTPStatus(code)); };
    const Case cases[] = {
        { "401", status(401), Failure::authentication },
        { "403", status(403), Failure::permissionOrModel },
        { "404", status(404), Failure::permissionOrModel },
        { "418", status(418), Failure::invalidRequest },
        { "429", status(429), Failure::rateLimit },
        { "400", status(400), Failure::invalidRequest },
        { "302", status(302), Failure::network },
        { "500", status(500), Failure::network },
        { "capture",
            std::make_exception_ptr(AudioCaptureError(AudioCaptureError::Code::microphoneUnavailable)),
            Failure::microphone },
        { "unusable sample", std::make_exception_ptr(Pipeline(Pipeline::Code::invalidAudio)),
            Failure::microphone },
        { "empty transcript", std::make_exception_ptr(Pipeline(Pipeline::Code::emptyASRResult)),
            Failure::incompatibleResponse },
        { "pipeline state", std::make_exception_ptr(Pipeline(Pipeline::Code::invalidState)),
            Failure::incompatibleResponse },
        { "transport",
            std::make_exception_ptr(
                NetworkTransportError(NetworkTransportError::Code::timedOut, QNetworkReply::TimeoutError)),
            Failure::network },
        { "provider configuration", std::make_exception_ptr(Provider(Provider::Code::invalidConfiguration)),
            Failure::permissionOrModel },
        { "unsupported", std::make_exception_ptr(Provider(Provider::Code::unsupportedProvider)),
            Failure::permissionOrModel },
        { "unapproved endpoint", std::make_exception_ptr(Provider(Provider::Code::unapprovedEndpoint)),
            Failure::permissionOrModel },
        { "invalid request", std::make_exception_ptr(Provider(Provider::Code::invalidRequest)),
            Failure::invalidRequest },
        { "no speech", std::make_exception_ptr(Provider(Provider::Code::unusableAudio)),
            Failure::audioSample },
        { "bad answer", std::make_exception_ptr(Provider(Provider::Code::invalidResponse)),
            Failure::incompatibleResponse },
        { "too large", std::make_exception_ptr(Provider(Provider::Code::responseTooLarge)),
            Failure::incompatibleResponse },
        { "drafts incomplete",
            std::make_exception_ptr(CustomAIRuntimeConfigurationError(
                CustomAIRuntimeConfigurationError::Code::invalidConfiguration)),
            Failure::incompatibleResponse },
        { "cancellation", std::make_exception_ptr(CancellationError()), Failure::incompatibleResponse },
        { "anything else", std::make_exception_ptr(std::runtime_error("x")), Failure::incompatibleResponse },
    };
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it. The trace puts
    // the row's name into the failure message.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CustomAITestFailureClassification::categorize(c.error), c.expected);
    }
}

using CustomAISettingsTestingTest = test::CustomAISettingsCoordinatorFixture;

// Checks which drafts each scope hands to the tester by reading back the configurations the fake
// recorded. A speech sheet is opened on a provider other than the selected one, so the sheet's
// drafts and the page's selection can be told apart by provider ID and by key.
TEST_F(CustomAISettingsTestingTest, ScopesTestTheProvidersTheyName)
{
    load();
    coordinator.beginEditingASRProvider(ASR::volcengine);
    coordinator.setField(Field::apiKey, "sk-volc", Category::asr);
    runTest(Scope::asr);
    ASSERT_EQ(tester->calls.size(), 1u);
    EXPECT_EQ(tester->calls[0].configuration.asr.providerID, "volcengine") << "the sheet's provider";
    EXPECT_EQ(tester->calls[0].configuration.asr.value(Field::apiKey), "sk-volc");
    // A speech test still carries an optimisation half in the configuration it sends; opening the
    // speech sheet leaves that half alone.
    EXPECT_EQ(tester->calls[0].configuration.optimization.providerID, "volcengine");
    EXPECT_EQ(coordinator.testStatus(Scope::asr), Status::passed);

    // The sheet is still open here, since nothing has called finishEditing. The page's test must
    // ignore it all the same: it sends alibaba-bailian with sk-asr, not volcengine with sk-volc.
    runTest(Scope::all);
    ASSERT_EQ(tester->calls.size(), 2u);
    EXPECT_EQ(tester->calls[1].configuration.asr.providerID, "alibaba-bailian") << "always the selected ones";
    EXPECT_EQ(tester->calls[1].configuration.asr.value(Field::apiKey), "sk-asr");
    EXPECT_EQ(coordinator.testStatus(Scope::all), Status::passed);
    EXPECT_EQ(coordinator.testStatus(Scope::asr), Status::passed) << "other scopes keep their results";

    // Set only after the two passing runs, because the fake fails each run that comes while an
    // error is set. A 401 has to arrive as the authentication category, as in the classification
    // table above.
    tester->error = std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(401));
    runTest(Scope::optimization);
    EXPECT_EQ(coordinator.testStatus(Scope::optimization), Status::failed);
    EXPECT_EQ(coordinator.testFailureCategory(Scope::optimization), Failure::authentication);
}

// Shows that drafts are checked before the tester is asked. The number of recorded calls is the
// proof: a run that fails on its drafts must leave it unchanged.
TEST_F(CustomAISettingsTestingTest, IncompleteDraftsFailAtOnceWithoutTheTester)
{
    CustomAIConfiguration speechOnly = enabledDocument();
    speechOnly.isEnabled = false;
    // Both the selection and the stored profiles go, so there is no optimisation provider left
    // that a test could fall back to.
    speechOnly.selectedOptimizationProviderID.reset();
    speechOnly.optimizationProfiles.clear();
    load(speechOnly);

    runTest(Scope::optimization);
    EXPECT_EQ(coordinator.testStatus(Scope::optimization), Status::failed);
    // The same category that the classification table gives for an invalid runtime configuration,
    // so the early failure reads like any other.
    EXPECT_EQ(coordinator.testFailureCategory(Scope::optimization), Failure::incompatibleResponse);
    EXPECT_TRUE(tester->calls.empty());

    // The same drafts are complete as far as speech is concerned, so this run does reach the
    // tester and makes the single call counted below.
    runTest(Scope::asr);
    EXPECT_EQ(coordinator.testStatus(Scope::asr), Status::passed)
        << "no optimisation provider is fine for asr";

    // Without its key the speech provider is incomplete too. The count stays at 1, the call from
    // the passing run, so this run ended before the tester.
    coordinator.setField(Field::apiKey, "", Category::asr);
    runTest(Scope::asr);
    EXPECT_EQ(coordinator.testFailureCategory(Scope::asr), Failure::incompatibleResponse);
    EXPECT_EQ(tester->calls.size(), 1u);
    EXPECT_FALSE(coordinator.alert()) << "a test never raises an alert";
}

// The way a first setup goes: the page is switched on (its provider cards open only then) while
// nothing is selected yet, a sheet is opened and its key typed. The sheet's test must reach that
// provider; only the page's test, which needs both, fails at once.
TEST_F(CustomAISettingsTestingTest, ASheetTestsItsProviderOnAPageJustSwitchedOnWithNothingSelected)
{
    load(CustomAIConfiguration::defaultConfiguration(), {});
    // An ASSERT, because the switch and the edits below mean nothing unless the load has finished.
    ASSERT_EQ(coordinator.loadState(), CustomAISettingsLoadState::ready);
    coordinator.setEnabled(true);
    // The open function starts the sheet. The two strings are the provider IDs expected in the
    // halves of the tested configuration, and only the sheet's own half names a provider.
    struct Case {
        const char* name;
        Scope scope;
        std::function<void()> open;
        const char* asr;
        const char* optimization;
    };
    // The rows share one coordinator and there is no load between them, so their order matters.
    // Row two expects no optimisation provider although row one edited DeepSeek, which shows that
    // opening, testing and closing a sheet does not select its provider.
    const Case cases[] = {
        { "optimisation sheet", Scope::optimization,
            [&] { coordinator.beginEditingOptimizationProvider(Optimization::deepSeek); }, "", "deepseek" },
        { "speech sheet", Scope::asr, [&] { coordinator.beginEditingASRProvider(ASR::alibabaBailian); },
            "alibaba-bailian", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.open();
        const Category category = c.scope == Scope::asr ? Category::asr : Category::optimization;
        coordinator.setField(Field::apiKey, "sk-first", category);
        // Taken just before the run, so the difference measures this run alone. The check after it
        // must be an ASSERT, since back() on an empty list is undefined.
        const std::size_t before = tester->calls.size();
        runTest(c.scope);
        EXPECT_EQ(coordinator.testStatus(c.scope), Status::passed);
        ASSERT_EQ(tester->calls.size(), before + 1) << "the tester was never asked";
        const CustomAIRuntimeConfiguration& tested = tester->calls.back().configuration;
        EXPECT_EQ(tested.asr.providerID, c.asr);
        EXPECT_EQ(tested.optimization.providerID, c.optimization);
        // Only the sheet's half can hold the typed key, so the half to look at depends on the
        // scope.
        const CustomAIRuntimeSelection& own = c.scope == Scope::asr ? tested.asr : tested.optimization;
        EXPECT_EQ(own.value(Field::apiKey), "sk-first");
        // Closes this row's sheet, so the next row starts with none open.
        coordinator.finishEditing();
    }

    // Both keys have been typed by now, yet nothing is selected. The page's test fails on that
    // alone and the count stays where the two sheet tests left it.
    const std::size_t before = tester->calls.size();
    runTest(Scope::all);
    EXPECT_EQ(coordinator.testStatus(Scope::all), Status::failed)
        << "nothing is selected for the page's test";
    EXPECT_EQ(tester->calls.size(), before);
}

// Holds one test at a gate inside the tester and tries the other actions meanwhile. A second test
// and a save must both be turned away, not queued for later.
TEST_F(CustomAISettingsTestingTest, RunningTestsDisableOtherActions)
{
    load();
    Gate held;
    tester->gate = &held;
    // The task runs up to the gate before spawn returns, which is why the running status can be
    // checked on the next line without waiting.
    auto running = spawn([&](std::stop_token token) { return coordinator.test(Scope::asr, token); });
    EXPECT_EQ(coordinator.testStatus(Scope::asr), Status::running);
    EXPECT_TRUE(coordinator.actionsDisabled());
    // The refused scope keeps its idle status. The final count of one call shows that it did not
    // start later either, once the first test was through.
    runTest(Scope::all);
    EXPECT_EQ(coordinator.testStatus(Scope::all), Status::idle);
    EXPECT_FALSE(runUntilFinished(coordinator.save()));
    EXPECT_TRUE(documents->saves.empty());
    // Must come before waiting for the task, which otherwise would sit at a gate that nobody
    // opens.
    held.open();
    runUntilFinished(running);
    EXPECT_EQ(tester->calls.size(), 1u);
    EXPECT_FALSE(coordinator.actionsDisabled());
}

// Lets tests overlap with changes to their drafts and checks that only a test of the current
// drafts may set the status. The gate decides the order in which the runs end.
TEST_F(CustomAISettingsTestingTest, AResultOfDraftsChangedSinceTheTestStartedIsDropped)
{
    load();
    Gate held;
    tester->gate = &held;
    auto first = spawn([&](std::stop_token token) { return coordinator.test(Scope::asr, token); });
    // Editing a tested field detaches the running test at once: the status returns to idle and the
    // actions are free again, although the first task is still waiting at the gate.
    coordinator.setField(Field::apiKey, "sk-changed", Category::asr);
    EXPECT_EQ(coordinator.testStatus(Scope::asr), Status::idle);
    EXPECT_FALSE(coordinator.actionsDisabled());

    // The key the first test used is gone: only the second test's outcome may show.
    tester->error = std::make_exception_ptr(CustomAIProviderError::withHTTPStatus(401));
    auto second = spawn([&](std::stop_token token) { return coordinator.test(Scope::asr, token); });
    // Both tests have to be waiting before one is released. Otherwise the release might not meet
    // the outdated test first, and the order under test would be lost.
    ASSERT_TRUE(runUntil([&] { return held.waitingCount() == 2; }));
    held.releaseOne();
    runUntilFinished(first);
    // The outdated test has ended here, and its end must not replace the running status that
    // belongs to the second one.
    EXPECT_EQ(coordinator.testStatus(Scope::asr), Status::running);
    held.releaseOne();
    runUntilFinished(second);
    EXPECT_EQ(coordinator.testStatus(Scope::asr), Status::failed);

    // A result that ends after a load says nothing about the loaded drafts either.
    tester->error = nullptr;
    auto third = spawn([&](std::stop_token token) { return coordinator.test(Scope::all, token); });
    // The load completes while the third test is held, so that test ends against drafts it was not
    // started with and the status has to stay idle.
    load();
    held.open();
    runUntilFinished(third);
    EXPECT_EQ(coordinator.testStatus(Scope::all), Status::idle);
}

// Each row raises an alert with one operation, applies a second one and checks whether the alert
// survives. The operations take the fixture as a parameter, so they can be stored in the table and
// also called directly at the end.
TEST_F(CustomAISettingsTestingTest, AlertsAreRaisedAndClearedByTheirOperations)
{
    using Setup = std::function<void(CustomAISettingsTestingTest&)>;
    // Choosing another model leaves the drafts different from what was loaded, so the request to
    // close raises the alert.
    const auto unsaved = [](CustomAISettingsTestingTest& t) {
        t.coordinator.selectModel("qwen3-asr-flash-2026-02-10", Category::asr);
        t.coordinator.requestClose();
    };
    // The leading space makes the key invalid, and the save is what reports it, not the edit
    // itself.
    const auto invalid = [](CustomAISettingsTestingTest& t) {
        t.coordinator.setField(Field::apiKey, " x", Category::asr);
        runUntilFinished(t.coordinator.save());
    };
    // The document both holds and selects the OpenAI profile, so the load alone raises the alert,
    // with no edit needed.
    const auto unavailable = [](CustomAISettingsTestingTest& t) {
        CustomAIConfiguration document = enabledDocument();
        document.optimizationProfiles.emplace(
            "openai", CustomAIOptimizationSelection { Optimization::openAI, "gpt-5.6-luna", {} });
        document.selectedOptimizationProviderID = Optimization::openAI;
        t.load(document);
    };
    // The count is zeroed first so that failingLoad = 1 hits the very next load. Both are reset
    // afterwards, or the rows that load again could not succeed.
    const auto loadFailed = [](CustomAISettingsTestingTest& t) {
        t.secrets->loadCount = 0;
        t.secrets->failingLoad = 1;
        t.secrets->error
            = std::make_exception_ptr(CustomAISecretStoreError(CustomAISecretStoreError::Code::denied));
        t.load();
        t.secrets->failingLoad = 0;
        t.secrets->loadCount = 0;
    };
    // Changing the key gives the save a secret to write, and the first write is denied. Clearing
    // failingWrite afterwards lets a later save of the same drafts go through.
    const auto saveFailed = [](CustomAISettingsTestingTest& t) {
        t.coordinator.setField(Field::apiKey, "sk-new", Category::asr);
        t.secrets->writeCount = 0;
        t.secrets->failingWrite = 1;
        t.secrets->error
            = std::make_exception_ptr(CustomAISecretStoreError(CustomAISecretStoreError::Code::denied));
        runUntilFinished(t.coordinator.save());
        t.secrets->failingWrite = 0;
    };
    const auto edit = [](CustomAISettingsTestingTest& t) { t.coordinator.setEnabled(true); };
    const auto discard = [](CustomAISettingsTestingTest& t) { t.coordinator.discardAndClose(); };
    // Dismissal is represented by forgetSecrets, which therefore has to clear the alert along with
    // the secrets.
    const auto dismiss = [](CustomAISettingsTestingTest& t) { t.coordinator.forgetSecrets(); };
    const auto reload = [](CustomAISettingsTestingTest& t) { t.load(); };

    struct Case {
        const char* name;
        Setup raise;
        Alert alert;
        Setup then;
        bool stays;
    };
    // An edit clears the invalid, unavailable and save-failed alerts, but not the unsaved-changes
    // question or the load failure. The load failure goes away with a load that succeeds.
    const Case cases[] = {
        { "unsaved, then an edit", unsaved, Alert::unsavedChanges, edit, true },
        { "unsaved, then discard", unsaved, Alert::unsavedChanges, discard, false },
        { "unsaved, then dismissal", unsaved, Alert::unsavedChanges, dismiss, false },
        { "invalid, then an edit", invalid, Alert::invalidConfiguration, edit, false },
        { "invalid, then discard", invalid, Alert::invalidConfiguration, discard, false },
        { "unavailable, then an edit", unavailable, Alert::unavailableProvider, edit, false },
        { "unavailable, then a load", unavailable, Alert::unavailableProvider, reload, false },
        { "load failed, then an edit", loadFailed, Alert::loadFailed, edit, true },
        { "load failed, then a load", loadFailed, Alert::loadFailed, reload, false },
        { "save failed, then an edit", saveFailed, Alert::saveFailed, edit, false },
        { "save failed, then dismissal", saveFailed, Alert::saveFailed, dismiss, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one coordinator, so each begins with a fresh load to drop the drafts and
        // the alert that the row before left behind.
        load();
        c.raise(*this);
        // Confirms that the alert was really raised. Without this, a row expecting no alert at the
        // end would pass even if none had ever appeared.
        ASSERT_EQ(coordinator.alert(), c.alert);
        c.then(*this);
        EXPECT_EQ(coordinator.alert(), c.stays ? std::optional(c.alert) : std::nullopt);
    }

    // A successful save clears whatever was shown.
    load();
    saveFailed(*this);
    ASSERT_EQ(coordinator.alert(), Alert::saveFailed);
    // Retries the drafts that just failed, still holding sk-new, now that writes succeed again.
    EXPECT_TRUE(runUntilFinished(coordinator.save()));
    EXPECT_FALSE(coordinator.alert());
}

} // namespace
} // namespace vantro
