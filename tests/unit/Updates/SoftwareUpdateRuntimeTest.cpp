#include "Updates/SoftwareUpdateRuntime.h"
#include "Updates/SoftwareUpdateCoordinator.h"

#include "Updates/FakeSoftwareUpdateChecker.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

struct RuntimeFixture : ::testing::Test {
    std::shared_ptr<SoftwareUpdateCoordinator> coordinator
        = std::make_shared<SoftwareUpdateCoordinator>([] {}, [] {});
    std::shared_ptr<FakeSoftwareUpdateChecker> checker = std::make_shared<FakeSoftwareUpdateChecker>();
    std::vector<std::optional<SoftwareUpdatePhase>> presented;
    std::vector<VantroLanguage> refreshed;

    std::unique_ptr<SoftwareUpdateRuntime> make()
    {
        return std::make_unique<SoftwareUpdateRuntime>(
            coordinator, checker, std::vector<std::shared_ptr<void>> {},
            [this](VantroLanguage language) { refreshed.push_back(language); },
            [this](const std::optional<SoftwareUpdatePhase>& phase) { presented.push_back(phase); });
    }
};

TEST_F(RuntimeFixture, LaunchStartsTheUpdaterOnceAndChecksOnlyIfItStarted)
{
    auto runtime = make();
    runtime->prepareForLaunch(DictationState::idle());
    runtime->prepareForLaunch(DictationState::idle());
    EXPECT_EQ(checker->startCalls, 1);
    EXPECT_EQ(checker->checks, 1);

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
    EXPECT_EQ(refreshed, (std::vector { VantroLanguage::simplifiedChinese, VantroLanguage::english }));
}

} // namespace
} // namespace vantro
