/*
 * Drives SoftwareUpdateRuntime with a real coordinator, a fake checker and a window that only
 * records. Tests act on the runtime directly or present and dismiss items on the coordinator, then
 * read what came out the other end. The runtime owns the window, so the records live in the
 * fixture, where tests can still reach them.
 */
#include "Updates/SoftwareUpdateRuntime.h"
#include "Updates/SoftwareUpdateCoordinator.h"
#include "Updates/SoftwareUpdatePresenting.h"

#include "Updates/FakeSoftwareUpdateChecker.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

// Records what the runtime asks of the window.
struct RecordingWindow final : SoftwareUpdatePresenting {
    // References into the fixture: they must outlive the runtime that owns this window, which
    // holds because each test keeps its runtime in a local variable.
    std::vector<std::optional<SoftwareUpdatePhase>>& presented;
    std::vector<VantroLanguage>& refreshed;
    int& attentions;

    RecordingWindow(std::vector<std::optional<SoftwareUpdatePhase>>& presented,
        std::vector<VantroLanguage>& refreshed, int& attentions)
        : presented(presented)
        , refreshed(refreshed)
        , attentions(attentions)
    {
    }
    void present(const std::optional<SoftwareUpdatePhase>& phase) override { presented.push_back(phase); }
    void refreshLanguage(VantroLanguage language) override { refreshed.push_back(language); }
    void requestAttention() override { ++attentions; }
};

struct RuntimeFixture : ::testing::Test {
    std::shared_ptr<SoftwareUpdateCoordinator> coordinator
        = std::make_shared<SoftwareUpdateCoordinator>([] {}, [] {});
    std::shared_ptr<FakeSoftwareUpdateChecker> checker = std::make_shared<FakeSoftwareUpdateChecker>();
    std::vector<std::optional<SoftwareUpdatePhase>> presented;
    std::vector<VantroLanguage> refreshed;
    int attentions = 0;

    // Shares whatever coordinator and checker the fixture holds at the time of the call, so a test
    // swaps the checker first and then calls again.
    std::unique_ptr<SoftwareUpdateRuntime> make()
    {
        SoftwareUpdateRuntime::Parts parts;
        parts.coordinator = coordinator;
        parts.checker = checker;
        parts.window = std::make_unique<RecordingWindow>(presented, refreshed, attentions);
        return std::make_unique<SoftwareUpdateRuntime>(std::move(parts));
    }
};

TEST_F(RuntimeFixture, LaunchStartsTheUpdaterOnceAndChecksOnlyIfItStarted)
{
    auto runtime = make();
    runtime->prepareForLaunch(DictationState::idle());
    runtime->prepareForLaunch(DictationState::idle());
    EXPECT_EQ(checker->startCalls, 1);
    EXPECT_EQ(checker->checks, 1);

    // A fresh fake starts its counts anew. With starts false, the second launch call must not
    // retry: one start call, no check.
    checker = std::make_shared<FakeSoftwareUpdateChecker>();
    checker->starts = false;
    runtime = make();
    runtime->prepareForLaunch(DictationState::idle());
    runtime->prepareForLaunch(DictationState::idle());
    EXPECT_EQ(checker->startCalls, 1);
    EXPECT_EQ(checker->checks, 0);
}

TEST_F(RuntimeFixture, EveryPhaseIsPresentedStartingWithTheAbsentOne)
{
    auto runtime = make();
    coordinator->present(SoftwareUpdateItem {}, {});
    coordinator->dismiss();
    coordinator->dismiss();
    // One entry comes from construction, one from present and one from each dismiss, so a repeated
    // dismiss is still passed on.
    ASSERT_EQ(presented.size(), 4u);
    EXPECT_FALSE(presented[0]);
    EXPECT_TRUE(presented[1]);
    EXPECT_FALSE(presented[2]);
    EXPECT_FALSE(presented[3]);
}

TEST_F(RuntimeFixture, LanguageIsForwardedOnlyWhenItChanges)
{
    auto runtime = make();
    runtime->updateLanguage(VantroLanguage::simplifiedChinese);
    runtime->updateLanguage(VantroLanguage::simplifiedChinese);
    runtime->updateLanguage(VantroLanguage::english);
    // Three calls leave two entries; the repeated Chinese one is dropped.
    EXPECT_EQ(refreshed, (std::vector { VantroLanguage::simplifiedChinese, VantroLanguage::english }));
}

TEST_F(RuntimeFixture, APressRefusedForARequiredUpdateBringsItsWindowForward)
{
    auto runtime = make();
    runtime->newDictationRefused();
    EXPECT_EQ(attentions, 0) << "nothing blocks, nothing to show";
    SoftwareUpdateItem required;
    required.requirement = SoftwareUpdateRequirement::required(210);
    coordinator->present(required, {});
    ASSERT_TRUE(runtime->blocksNewDictation());
    runtime->newDictationRefused();
    // A total of one also shows that presenting the required item did not itself ask for
    // attention.
    EXPECT_EQ(attentions, 1);
}

} // namespace
} // namespace vantro
