// The settings runtime: each opening loads afresh, and leaving drops a load in flight and
// every drafted secret.
#include "CustomAI/CustomAISettingsRuntime.h"

#include "FakeCustomAISettingsStores.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::FakeCustomAIConfigurationStore;
using test::FakeCustomAIConfigurationTester;
using test::FakeCustomAISecretStore;
using test::Gate;
using test::runUntil;
using Field = CustomAIFieldID;
using Category = CustomAIServiceCategory;

// A document with a selected speech provider and everything else at its defaults. It serves as the
// stored document and again as the expected value after reopening, so both sides must come from
// here.
CustomAIConfiguration storedDocument()
{
    CustomAIConfiguration document;
    document.asrProfiles.emplace("alibaba-bailian",
        CustomAIASRSelection { CustomAIASRProviderID::alibabaBailian, "fun-asr-flash-2026-06-15", {} });
    document.selectedASRProviderID = CustomAIASRProviderID::alibabaBailian;
    return document;
}

// The fixture keeps its own pointers to the fake stores it gives the runtime, so a test can gate
// or inspect them later. Declaration order matters: the stores must exist before the runtime that
// receives them, and the runtime before the reference to its coordinator.
class CustomAISettingsRuntimeTest : public ::testing::Test {
protected:
    std::shared_ptr<FakeCustomAIConfigurationStore> documents
        = std::make_shared<FakeCustomAIConfigurationStore>();
    std::shared_ptr<FakeCustomAISecretStore> secrets = std::make_shared<FakeCustomAISecretStore>();
    CustomAISettingsRuntime runtime { documents, secrets,
        std::make_shared<FakeCustomAIConfigurationTester>() };
    CustomAISettingsCoordinator& coordinator = runtime.coordinator();

    void SetUp() override
    {
        documents->stored = storedDocument();
        // The name joins service, provider and field, and must match the provider selected in the
        // stored document for the load to show this key.
        secrets->items = { { "asr.alibaba-bailian.api-key", "sk-stored" } };
    }
    bool ready() { return coordinator.loadState() == CustomAISettingsLoadState::ready; }
};

// The gate in the secret store holds the first load halfway while the page is opened again.
TEST_F(CustomAISettingsRuntimeTest, OpeningTwiceAppliesOnlyTheSecondLoad)
{
    Gate held;
    secrets->loadGate = &held;
    runtime.beginEditing();
    // Waits until the load has really reached the secret store, so that the second opening
    // interrupts work in progress.
    ASSERT_TRUE(runUntil([&] { return held.waitingCount() == 1; }));
    const auto afterFirst = coordinator.loadGeneration();
    runtime.beginEditing();
    EXPECT_EQ(coordinator.loadGeneration(), afterFirst + 2) << "cancelled, then a new load";
    held.open();
    ASSERT_TRUE(runUntil([&] { return ready(); }));
    // Both loads read the document, but only the later one may reach the drafts.
    EXPECT_EQ(documents->loadCount, 2);
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "sk-stored");
}

TEST_F(CustomAISettingsRuntimeTest, LeavingDuringALoadDropsItsResult)
{
    Gate held;
    secrets->loadGate = &held;
    runtime.beginEditing();
    ASSERT_TRUE(runUntil([&] { return held.waitingCount() == 1; }));
    runtime.dismiss();
    held.open();
    // The abandoned load needs a chance to run to its end after the gate opens. Checking earlier
    // would pass simply because it had not finished yet.
    test::drain();
    // Nothing replaces the dropped load, so the state stays at loading and the drafts at their
    // defaults.
    EXPECT_EQ(coordinator.loadState(), CustomAISettingsLoadState::loading);
    EXPECT_EQ(coordinator.configuration(), CustomAIConfiguration::defaultConfiguration());
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "");

    const auto generation = coordinator.loadGeneration();
    runtime.dismiss();
    EXPECT_EQ(coordinator.loadGeneration(), generation + 1) << "with no load, only the generation moves";
}

TEST_F(CustomAISettingsRuntimeTest, ReopeningShowsTheStoredValuesNotAbandonedEdits)
{
    runtime.beginEditing();
    ASSERT_TRUE(runUntil([&] { return ready(); }));
    coordinator.setField(Field::apiKey, "sk-abandoned", Category::asr);
    // A second abandoned edit, outside the secrets. The comparison of the whole document after
    // reopening would catch it.
    coordinator.setEnabled(true);
    runtime.dismiss();
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "") << "secrets are forgotten on leaving";
    EXPECT_FALSE(coordinator.canSave());

    runtime.beginEditing();
    ASSERT_TRUE(runUntil([&] { return ready(); }));
    EXPECT_EQ(coordinator.fieldValue(Field::apiKey, Category::asr), "sk-stored");
    EXPECT_EQ(coordinator.configuration(), storedDocument());
    EXPECT_TRUE(secrets->log == nullptr || secrets->log->empty());
}

} // namespace
} // namespace vantro
