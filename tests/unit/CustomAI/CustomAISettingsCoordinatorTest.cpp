// The settings coordinator over in-memory stores and tester: loading, editing, saving with
// rollback, tests and alerts.
#include "CustomAI/CustomAISettingsCoordinator.h"
#include "API/NetworkTransportError.h"
#include "Audio/AudioCaptureError.h"
#include "CustomAI/CustomAIConfigurationStoreError.h"
#include "CustomAI/CustomAIPipelineError.h"
#include "CustomAI/CustomAIProviderError.h"
#include "CustomAI/CustomAIRuntimeConfigurationError.h"
#include "CustomAI/CustomAISecretStoreError.h"
#include "CustomAI/CustomAITestFailureClassification.h"
#include "Support/CancellationError.h"
#include "Support/Spawn.h"

#include "CustomAISettingsCoordinatorFixture.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::asrKey;
using test::chatKey;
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

using CustomAISettingsCoordinatorTest = test::CustomAISettingsCoordinatorFixture;

TEST_F(CustomAISettingsCoordinatorTest, LoadAppliesTheStoredDocumentAndEverySecret)
{
    // A fresh coordinator reports loading before load() has been called, so ready can only come
    // from a load that finished.
    EXPECT_EQ(coordinator.loadState(), CustomAISettingsLoadState::loading);
    loadStored();
    EXPECT_EQ(coordinator.configuration(), enabledDocument());
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "sk-asr");
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::optimization), "sk-chat");
    EXPECT_FALSE(coordinator.hasUnsavedChanges());
    EXPECT_FALSE(coordinator.alert());

    QStringList accounts;
    for (const auto& reference : CustomAISettingsCoordinator::allSecretReferences())
        accounts << reference.account();
    // The speech accounts come before the optimization ones, and within a group the order is not
    // alphabetical: deepseek comes before kimi and glm. Saving sorts by account instead, so the
    // two orders must not be mixed up. The iFlytek speech provider has no account here.
    EXPECT_EQ(accounts,
        QStringList({ "asr.alibaba-bailian.api-key", "asr.volcengine.api-key",
            "optimization.alibaba-bailian.api-key", "optimization.volcengine.api-key",
            "optimization.deepseek.api-key", "optimization.kimi.api-key", "optimization.glm.api-key" }));
}

// Two loads overlap: the older one is parked at the document gate while the newer one runs from
// start to end. Being the latest to start decides which result counts, not being the latest to
// finish.
TEST_F(CustomAISettingsCoordinatorTest, OnlyTheNewestOfTwoLoadsApplies)
{
    Gate held;
    documents->loadGate = &held;
    CustomAIConfiguration first = enabledDocument();
    first.isEnabled = false;
    documents->stored = first;
    auto older = spawn([&](std::stop_token token) { return coordinator.load(token); });
    // Waiting for the gate makes certain that the older load has started before the newer one is
    // launched; without it, the order of the two starts would be left to the event loop.
    ASSERT_TRUE(runUntil([&] { return held.waitingCount() == 1; }));

    // Taking the gate off the store lets the second load straight through, while the first stays
    // parked on `held` until it is opened.
    documents->loadGate = nullptr;
    documents->stored = enabledDocument();
    secrets->items = { { asrKey, "sk-new" } };
    runUntilFinished(coordinator.load());
    ASSERT_EQ(coordinator.configuration(), enabledDocument());

    // The older load finishes last, reading something else; it must not apply.
    documents->stored = first;
    secrets->items = { { asrKey, "sk-old" } };
    held.open();
    runUntilFinished(older);
    // The older load's values differ from the newer one's in both places, isEnabled and the speech
    // key, so a late result that got applied would show in one of these checks.
    EXPECT_EQ(coordinator.configuration(), enabledDocument());
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "sk-new");
    EXPECT_EQ(coordinator.loadState(), CustomAISettingsLoadState::ready);
}

// One coordinator goes through all the blocks without a load ever completing, which is why the
// loading state and the default configuration are expected again each time.
TEST_F(CustomAISettingsCoordinatorTest, CancelledOrOvertakenLoadsApplyNothing)
{
    {
        SCOPED_TRACE("task cancelled before the load starts");
        std::stop_source stopped;
        stopped.request_stop();
        runUntilFinished(coordinator.load(stopped.get_token()));
        // A token that is already stopped ends the call before the document is read and before a
        // load generation is used up, so it cannot overtake another load. It returns normally
        // instead of throwing.
        EXPECT_EQ(documents->loadCount, 0);
        EXPECT_EQ(coordinator.loadGeneration(), 0u);
    }
    {
        SCOPED_TRACE("task cancelled while a secret is read");
        Gate held;
        secrets->loadGate = &held;
        documents->stored = enabledDocument();
        auto load = spawn([&](std::stop_token token) { return coordinator.load(token); });
        ASSERT_TRUE(runUntil([&] { return held.waitingCount() == 1; }));
        // The stop is requested while the load is suspended at the gate, so the load meets it on
        // resuming and ends with CancellationError instead of applying what it read.
        load.cancel();
        held.open();
        EXPECT_THROW(runUntilFinished(load), CancellationError);
        EXPECT_EQ(coordinator.loadState(), CustomAISettingsLoadState::loading);
        EXPECT_EQ(coordinator.configuration(), CustomAIConfiguration::defaultConfiguration());
        // The gate lives in this block, so the store's pointer must be cleared before the block
        // ends or a later read would use a destroyed object.
        secrets->loadGate = nullptr;
    }
    for (const bool failing : { false, true }) {
        SCOPED_TRACE(
            failing ? "cancelLoading, then the secret read fails" : "cancelLoading, then it succeeds");
        Gate held;
        secrets->loadGate = &held;
        // Reads are counted across loads, so the count goes back to zero to make failingLoad = 1
        // mean the first read of this load. A failingLoad of 0 lets them all succeed.
        secrets->loadCount = 0;
        secrets->failingLoad = failing ? 1 : 0;
        secrets->error
            = std::make_exception_ptr(CustomAISecretStoreError(CustomAISecretStoreError::Code::locked));
        auto load = spawn([&](std::stop_token token) { return coordinator.load(token); });
        ASSERT_TRUE(runUntil([&] { return held.waitingCount() == 1; }));
        // Unlike cancelling the task, cancelLoading() lets the load finish without an exception.
        // The load has lost its claim by then, so even a locked keyring ends in neither the failed
        // state nor an alert.
        coordinator.cancelLoading();
        held.open();
        runUntilFinished(load);
        EXPECT_EQ(coordinator.loadState(), CustomAISettingsLoadState::loading);
        EXPECT_FALSE(coordinator.alert());
        EXPECT_EQ(coordinator.configuration(), CustomAIConfiguration::defaultConfiguration());
        secrets->loadGate = nullptr;
    }
}

TEST_F(CustomAISettingsCoordinatorTest, KeyringErrorOnTheFourthReadFailsTheLoadAndRefusesSave)
{
    documents->stored = enabledDocument();
    secrets->items = { { asrKey, "sk-asr" }, { chatKey, "sk-chat" } };
    secrets->failingLoad = 4;
    secrets->error
        = std::make_exception_ptr(CustomAISecretStoreError(CustomAISecretStoreError::Code::locked));
    runUntilFinished(coordinator.load());

    // Reading stops at the first error: four of the seven accounts were tried, and the other three
    // were not.
    EXPECT_EQ(secrets->loadCount, 4);
    EXPECT_EQ(coordinator.loadState(), CustomAISettingsLoadState::failed);
    EXPECT_EQ(coordinator.alert(), Alert::loadFailed);
    // The document itself was read without trouble, but a load applies everything or nothing, so
    // the configuration is still the default one.
    EXPECT_EQ(coordinator.configuration(), CustomAIConfiguration::defaultConfiguration());
    coordinator.beginEditingASRProvider(ASR::alibabaBailian);
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "");

    // Saving now would delete keys the user was never shown.
    coordinator.setField(Field::apiKey, "sk-typed", Category::asr);
    // The typed key is accepted as a draft, yet saving stays refused until a load succeeds. An
    // edit alone does not lift the block.
    EXPECT_FALSE(coordinator.canSave());
    EXPECT_FALSE(save());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(coordinator.alert(), Alert::loadFailed); // editing keeps loadFailed

    secrets->failingLoad = 0;
    runUntilFinished(coordinator.load());
    EXPECT_TRUE(coordinator.canSave());
    // The successful reload replaces the draft "sk-typed" with the stored key.
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "sk-asr");
}

// The counterpart of the keyring failure. Here the document is what cannot be used, so saving
// stays allowed and replaces it with the default configuration.
TEST_F(CustomAISettingsCoordinatorTest, AnUnusableDocumentFailsTheLoadButMayBeReset)
{
    struct Case {
        const char* name;
        std::exception_ptr documentError;
        CustomAIConfiguration stored;
    };
    CustomAIConfiguration notCatalogValid = enabledDocument();
    // The document still says enabled and still names a speech provider, but the profile that this
    // selection needs is gone. It loads without a store error and is turned down by the catalog
    // check.
    notCatalogValid.asrProfiles.clear(); // enabled, selection without a profile
    const Case cases[] = {
        { "undecodable",
            std::make_exception_ptr(
                CustomAIConfigurationStoreError(CustomAIConfigurationStoreError::Code::invalidConfiguration)),
            {} },
        { "oversized",
            std::make_exception_ptr(CustomAIConfigurationStoreError(
                CustomAIConfigurationStoreError::Code::oversizedConfiguration)),
            {} },
        { "not catalog-valid", nullptr, notCatalogValid },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        documents->loadError = c.documentError;
        documents->stored = c.stored;
        // The stores and the coordinator carry over from case to case, so the saves are cleared to
        // make the single one counted below belong to this case.
        documents->saves.clear();
        runUntilFinished(coordinator.load());
        EXPECT_EQ(coordinator.loadState(), CustomAISettingsLoadState::failed);
        EXPECT_EQ(coordinator.alert(), Alert::loadFailed);
        // The failed load leaves the stored document alone; it is replaced only when a save is
        // asked for.
        EXPECT_TRUE(documents->saves.empty());
        EXPECT_TRUE(coordinator.canSave());
        EXPECT_TRUE(save());
        ASSERT_EQ(documents->saves.size(), 1u);
        EXPECT_EQ(documents->saves.back(), CustomAIConfiguration::defaultConfiguration());
    }
}

TEST_F(CustomAISettingsCoordinatorTest, UnavailableProviderRaisesTheAlertAndWritesBackOnce)
{
    for (const bool enabled : { true, false }) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        CustomAIConfiguration document = enabledDocument();
        document.isEnabled = enabled;
        // The provider gets a profile of its own, so what makes the selection unusable is that the
        // provider is not offered, not that a profile is missing.
        document.asrProfiles.emplace("iflytek", CustomAIASRSelection { ASR::iflytek, "iat-v2", {} });
        document.selectedASRProviderID = ASR::iflytek;
        documents->stored = document;
        documents->saves.clear();
        runUntilFinished(coordinator.load());

        CustomAIConfiguration normalized = document;
        normalized.isEnabled = false;
        EXPECT_EQ(coordinator.alert(), Alert::unavailableProvider);
        // An unavailable provider does not fail the load: the state is ready and the alert comes
        // on top of it.
        EXPECT_EQ(coordinator.loadState(), CustomAISettingsLoadState::ready);
        EXPECT_EQ(coordinator.configuration(), document.disablingUnavailableProviderSelection());
        EXPECT_FALSE(coordinator.configuration().isEnabled);
        // The write-back happens only when switching off changed something. The enabled document
        // becomes disabled and is saved once; the disabled one already has that form, so nothing
        // is written.
        EXPECT_EQ(documents->saves.size(), enabled ? 1u : 0u);
    }
}

// Unsaved changes are found by comparing the drafts with what was loaded, not by remembering that
// an edit took place. With "sk-asr" stored, typing "sk-other" is a change, and typing "sk-asr"
// again makes the drafts clean.
TEST_F(CustomAISettingsCoordinatorTest, DirtinessFollowsTheDifferenceFromTheBaseline)
{
    struct Case {
        const char* name;
        std::map<QString, QString> stored;
        std::vector<QString> typed; // successive values of the speech key
        bool dirty;
    };
    // An absent key and an empty value count as the same, so clearing a key that was not stored
    // changes nothing, while clearing a stored one does. Values are compared without trimming.
    const Case cases[] = {
        { "clearing an absent key", {}, { "" }, false },
        { "typing a new key", {}, { "sk-1" }, true },
        { "typing the stored key back", { { asrKey, "sk-asr" } }, { "sk-other", "sk-asr" }, false },
        { "clearing a stored key", { { asrKey, "sk-asr" } }, { "" }, true },
        { "typing then clearing", {}, { "sk-1", "" }, false },
        { "a trailing space is a change", { { asrKey, "sk-asr" } }, { "sk-asr " }, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loadStored(enabledDocument(), c.stored);
        // No sheet is open, so the values go to the speech provider selected in the document,
        // whose account is asrKey.
        for (const QString& value : c.typed)
            coordinator.setField(Field::apiKey, value, Category::asr);
        EXPECT_EQ(coordinator.hasUnsavedChanges(), c.dirty);
        EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), c.typed.back());
    }

    loadStored();
    coordinator.selectModel("qwen3-asr-flash-2026-02-10", Category::asr);
    EXPECT_TRUE(coordinator.hasUnsavedChanges()) << "a model change is unsaved";
}

TEST_F(CustomAISettingsCoordinatorTest, SheetSnapshotIsRestoredOnCancelAndKeptOnCommit)
{
    loadStored();
    coordinator.beginEditingASRProvider(ASR::volcengine);
    const auto& profiles = coordinator.configuration().asrProfiles;
    // Opening the sheet of a provider without a profile creates one with a default model, so the
    // draft configuration changes before anything is typed.
    ASSERT_TRUE(profiles.contains("volcengine"));
    EXPECT_EQ(profiles.at("volcengine").modelID, "volc.bigasr.auc_turbo");
    coordinator.setField(Field::apiKey, "sk-volc", Category::asr);
    // A second sheet keeps the first snapshot.
    coordinator.beginEditingOptimizationProvider(Optimization::kimi);
    coordinator.setField(Field::apiKey, "sk-kimi", Category::optimization);
    // One cancel undoes both sheets, since the snapshot dates from before the first: the
    // Volcengine and Kimi profiles go, and so do both typed keys.
    coordinator.cancelEditing();
    EXPECT_EQ(coordinator.configuration(), enabledDocument());
    EXPECT_FALSE(coordinator.hasUnsavedChanges());
    EXPECT_FALSE(coordinator.editingCategory());

    CustomAIConfiguration disabled = enabledDocument();
    disabled.isEnabled = false;
    loadStored(disabled);
    coordinator.beginEditingOptimizationProvider(Optimization::deepSeek);
    // Only this first choice takes effect. The two after it name no model in this provider's list
    // and leave the earlier choice in place, as the check after the commit confirms.
    coordinator.selectModel("deepseek-v4-pro", Category::optimization);
    coordinator.selectModel("DEEPSEEK-V4-PRO", Category::optimization); // letter case matters
    coordinator.selectModel("kimi-k3", Category::optimization); // another provider's model
    coordinator.setField(Field::apiKey, "sk-deep", Category::optimization);
    // A provider counts as configured through its own profile and a valid key, even though another
    // one is still selected at this point.
    EXPECT_TRUE(coordinator.isOptimizationProviderConfigured(Optimization::deepSeek));
    coordinator.commitEditingAndEnable();
    EXPECT_EQ(coordinator.configuration().selectedOptimizationProviderID, Optimization::deepSeek);
    EXPECT_EQ(coordinator.configuration().optimizationProfiles.at("deepseek").modelID, "deepseek-v4-pro");
    // Committing makes the edited provider the selected one, but the overall switch keeps the
    // value it was loaded with, here off.
    EXPECT_FALSE(coordinator.configuration().isEnabled);
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::optimization), "sk-deep");
}

TEST_F(CustomAISettingsCoordinatorTest, FieldValuesAreValidatedAtTheirLimits)
{
    struct Case {
        QString value;
        bool valid;
    };
    // The limit is 16,384 and is also checked with multi-byte text: U+4E2D takes three bytes in
    // UTF-8, so 5,461 of them plus one "k" give 16,383 + 1, just within it.
    const Case cases[] = {
        { QString(16384, 'k'), true },
        { QString(16385, 'k'), false },
        { QString(5461, QChar(0x4E2D)) + "k", true }, // 16,384 bytes in UTF-8
        { "sk\tkey", false },
        { "sk\nkey", false },
        { " sk", false },
        { "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.left(8).toStdString());
        EXPECT_EQ(CustomAISettingsCoordinator::isValidFieldValue(c.value), c.valid);
        // Starting without stored keys leaves the typed value as the only thing that can make the
        // provider configured.
        loadStored(enabledDocument(), {});
        // setField() takes an invalid value without complaint; the fault shows only when the
        // provider is asked whether it is configured.
        coordinator.setField(Field::apiKey, c.value, Category::asr);
        EXPECT_EQ(coordinator.isASRProviderConfigured(ASR::alibabaBailian), c.valid);
    }
    EXPECT_FALSE(coordinator.isASRProviderConfigured(ASR::iflytek)) << "not offered";
}

TEST_F(CustomAISettingsCoordinatorTest, SaveWritesDirtySecretsInAccountOrderThenTheDocument)
{
    loadStored();
    EXPECT_TRUE(save());
    // A save without changes still writes the document and asks to close, but leaves the secret
    // store alone.
    EXPECT_EQ(log, std::vector<QString>({ "save document" })) << "nothing dirty";
    EXPECT_EQ(closeCount, 1);

    loadStored();
    // The keys are typed in the order kimi, glm, deepseek and the speech key last. The log below
    // comes out sorted by account, so neither the typing order nor the catalog order plays a part.
    for (const auto provider : { Optimization::kimi, Optimization::glm, Optimization::deepSeek }) {
        coordinator.beginEditingOptimizationProvider(provider);
        coordinator.setField(Field::apiKey, "sk-" + rawValue(provider), Category::optimization);
        // finishEditing() closes the sheet and keeps its drafts, so the keys pile up until the one
        // save.
        coordinator.finishEditing();
    }
    coordinator.beginEditingASRProvider(ASR::volcengine);
    coordinator.setField(Field::apiKey, "sk-volc", Category::asr);
    coordinator.finishEditing();
    EXPECT_TRUE(save());
    EXPECT_EQ(log,
        std::vector<QString>({ "replace asr.volcengine.api-key sk-volc",
            "replace optimization.deepseek.api-key sk-deepseek", "replace optimization.glm.api-key sk-glm",
            "replace optimization.kimi.api-key sk-kimi", "save document" }));
    EXPECT_FALSE(coordinator.hasUnsavedChanges());
    EXPECT_EQ(closeCount, 2);
}

TEST_F(CustomAISettingsCoordinatorTest, FailedSaveRollsBackInReverseOrder)
{
    // Three dirty references: a new Volcengine speech key, a changed chat key and a cleared
    // Alibaba speech key. Writes go in account order: alibaba (remove), volcengine, chat.
    struct Case {
        const char* name;
        int failingWrite; // 4 = the document
        std::vector<QString> expected;
    };
    // A failing write is logged but changed nothing, so it is not undone. In the third case the
    // chat write fails, then volcengine is removed because it had no key before, then the Alibaba
    // key is put back as "sk-asr".
    const Case cases[] = {
        { "first write fails", 1, { "remove asr.alibaba-bailian.api-key" } },
        { "second write fails", 2,
            { "remove asr.alibaba-bailian.api-key", "replace asr.volcengine.api-key sk-volc",
                "replace asr.alibaba-bailian.api-key sk-asr" } },
        { "third write fails", 3,
            { "remove asr.alibaba-bailian.api-key", "replace asr.volcengine.api-key sk-volc",
                "replace optimization.volcengine.api-key sk-chat-2", "remove asr.volcengine.api-key",
                "replace asr.alibaba-bailian.api-key sk-asr" } },
        { "document write fails", 4,
            { "remove asr.alibaba-bailian.api-key", "replace asr.volcengine.api-key sk-volc",
                "replace optimization.volcengine.api-key sk-chat-2", "save document",
                "replace optimization.volcengine.api-key sk-chat", "remove asr.volcengine.api-key",
                "replace asr.alibaba-bailian.api-key sk-asr" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CustomAIConfiguration disabled = enabledDocument();
        disabled.isEnabled = false; // validation does not stop the cleared key
        loadStored(disabled);
        documents->saves.clear();
        coordinator.setField(Field::apiKey, "", Category::asr);
        coordinator.setField(Field::apiKey, "sk-chat-2", Category::optimization);
        coordinator.beginEditingASRProvider(ASR::volcengine);
        coordinator.setField(Field::apiKey, "sk-volc", Category::asr);
        const CustomAIConfiguration drafted = coordinator.configuration();

        secrets->error
            = std::make_exception_ptr(CustomAISecretStoreError(CustomAISecretStoreError::Code::denied));
        documents->saveError = c.failingWrite == 4
            ? std::make_exception_ptr(CustomAISecretStoreError(CustomAISecretStoreError::Code::denied))
            : nullptr;
        // The secret store counts only its own writes, so a failing document is set up through
        // saveError instead. Just one numbered write fails: if it is the second, the rollback is
        // the third and goes through.
        secrets->failingWrite = c.failingWrite == 4 ? 0 : c.failingWrite;
        EXPECT_FALSE(save());
        EXPECT_EQ(log, c.expected);
        EXPECT_EQ(
            secrets->items, (std::map<QString, QString> { { asrKey, "sk-asr" }, { chatKey, "sk-chat" } }));
        EXPECT_TRUE(documents->saves.empty());
        EXPECT_EQ(coordinator.alert(), Alert::saveFailed);
        EXPECT_FALSE(coordinator.isSaving());
        // The rollback concerns the stores alone. The drafts and the open sheet stay as they were,
        // so the user can retry without typing anything again.
        EXPECT_EQ(coordinator.configuration(), drafted);
        EXPECT_TRUE(coordinator.hasUnsavedChanges());
        EXPECT_EQ(coordinator.editingASRProviderID(), ASR::volcengine);
        EXPECT_EQ(closeCount, 0);

        // Retrying writes all three again.
        log.clear();
        secrets->writeCount = 0;
        secrets->failingWrite = 0;
        documents->saveError = nullptr;
        EXPECT_TRUE(save());
        // Three secrets and the document. The rolled-back writes were not taken into the baseline,
        // so all three references are still dirty.
        EXPECT_EQ(log.size(), 4u);
        // The successful retry asked to close, and the next case expects a count of zero after its
        // failed save.
        closeCount = 0;
    }
}

TEST_F(CustomAISettingsCoordinatorTest, InvalidDraftsFailValidationAndWriteNothing)
{
    loadStored();
    // The trailing space makes the key invalid, and as the service is enabled, the save is turned
    // down before the first write.
    coordinator.setField(Field::apiKey, "sk-asr ", Category::asr);
    EXPECT_FALSE(save());
    EXPECT_EQ(coordinator.alert(), Alert::invalidConfiguration);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(coordinator.isSaving());

    // The same drafts switched off are saved as they are.
    coordinator.setEnabled(false);
    EXPECT_FALSE(coordinator.alert()) << "an edit clears invalidConfiguration";
    EXPECT_TRUE(save());
    EXPECT_EQ(secrets->items.at(asrKey), "sk-asr ");
}

TEST_F(CustomAISettingsCoordinatorTest, SaveWritesTheDraftsAsTheyWereWhenItStarted)
{
    loadStored();
    Gate held;
    documents->saveGate = &held;
    coordinator.setField(Field::apiKey, "sk-first", Category::asr);
    auto saving = spawn([&](std::stop_token) { return coordinator.save(); });
    // Secrets are written before the document, so once the save waits here, "sk-first" is already
    // in the secret store.
    ASSERT_TRUE(runUntil([&] { return held.waitingCount() == 1; }));
    EXPECT_TRUE(coordinator.actionsDisabled());
    // The refused call returns false at once. It does not queue behind the running save, which is
    // still held at the gate.
    EXPECT_FALSE(runUntilFinished(coordinator.save())) << "a second save is refused";

    coordinator.setField(Field::apiKey, "sk-second", Category::asr);
    coordinator.selectModel("qwen3-asr-flash-2026-02-10", Category::asr);
    held.open();
    EXPECT_TRUE(runUntilFinished(saving));

    EXPECT_EQ(secrets->items.at(asrKey), "sk-first");
    // The document was captured when the save began, so the model chosen while it was waiting is
    // not in it.
    EXPECT_EQ(documents->saves.back(), enabledDocument());
    // The baseline becomes what was written, not what the drafts hold by then: "sk-first" against
    // "sk-second" is still a difference.
    EXPECT_TRUE(coordinator.hasUnsavedChanges()) << "edits made during the save stay unsaved";
    EXPECT_EQ(closeCount, 0) << "the settings stay open while something is unsaved";
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "sk-second");

    documents->saveGate = nullptr;
    log.clear();
    EXPECT_TRUE(save());
    EXPECT_EQ(log.front(), "replace asr.alibaba-bailian.api-key sk-second");
    EXPECT_EQ(
        documents->saves.back().asrProfiles.at("alibaba-bailian").modelID, "qwen3-asr-flash-2026-02-10");
    EXPECT_EQ(closeCount, 1);
}

TEST_F(CustomAISettingsCoordinatorTest, ClosingAsksAboutUnsavedChangesAndDiscardRestoresTheBaseline)
{
    loadStored();
    coordinator.requestClose();
    EXPECT_EQ(closeCount, 1);
    EXPECT_FALSE(coordinator.alert());

    // This provider already has a profile, so opening its sheet adds nothing to the configuration
    // and closing goes ahead without a question.
    coordinator.beginEditingASRProvider(ASR::alibabaBailian);
    coordinator.requestClose();
    EXPECT_EQ(closeCount, 2) << "an open sheet without changes is not unsaved";
    coordinator.finishEditing();

    coordinator.setField(Field::apiKey, "sk-changed", Category::optimization);
    coordinator.requestClose();
    EXPECT_EQ(coordinator.alert(), Alert::unsavedChanges);
    // Dismissing the alert only takes the question away: the edit stays and no close is requested,
    // so the count is still 2 before the discard.
    coordinator.dismissAlert();
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::optimization), "sk-changed");

    coordinator.discardAndClose();
    EXPECT_EQ(closeCount, 3);
    EXPECT_FALSE(coordinator.hasUnsavedChanges());
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::optimization), "sk-chat");
    EXPECT_TRUE(log.empty()) << "discarding touches no store";
}

TEST_F(CustomAISettingsCoordinatorTest, LeavingTheSettingsForgetsEverySecretUntilTheNextLoad)
{
    loadStored();
    coordinator.beginEditingASRProvider(ASR::alibabaBailian);
    coordinator.setField(Field::apiKey, "sk-typed", Category::asr);
    coordinator.forgetSecrets();
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "");
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::optimization), "");
    // The loaded keys are forgotten along with the typed ones, so the empty fields do not count as
    // cleared keys waiting to be saved.
    EXPECT_FALSE(coordinator.hasUnsavedChanges());
    EXPECT_FALSE(coordinator.editingCategory());
    // Saving is blocked until the next load, so fields emptied in memory cannot reach the keyring
    // as deletions.
    EXPECT_FALSE(coordinator.canSave());
    EXPECT_FALSE(save());
    EXPECT_TRUE(log.empty());

    runUntilFinished(coordinator.load());
    // The stores were not touched, so the reload brings back the stored key and not the "sk-typed"
    // that was dropped.
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "sk-asr");
}

} // namespace
} // namespace vantro
