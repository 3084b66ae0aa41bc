/*
 * Runs the production factory of the software update runtime against a fake updater. The
 * configuration is read first: an empty one yields no runtime and no updater, while a valid one
 * hands the updater factory a driver and a relaunch callback. The second test keeps both and plays
 * the updater's part, reporting found, failed and not-found results through the driver and asking
 * through the callback whether a relaunch must wait for dictation.
 */
#include "Updates/SoftwareUpdateConfiguration.h"
#include "Updates/SoftwareUpdateCoordinator.h"
#include "Updates/SoftwareUpdateRuntime.h"

#include "Updates/FakeSoftwareUpdateChecker.h"

#include <gtest/gtest.h>

namespace vantro {
namespace {

QJsonObject validInfo()
{
    return QJsonObject { { SoftwareUpdateConfiguration::feedURLKey,
                             QStringLiteral("https://updates.example.com/feed") },
        { SoftwareUpdateConfiguration::publicEDKeyKey,
            QString::fromLatin1(QByteArray(32, '\x07').toBase64()) } };
}

TEST(SoftwareUpdateRuntimeProductionTest, RefusedConfigurationBuildsNothing)
{
    // A null result alone would not rule out an updater that was built and then dropped, so the
    // factory calls are counted too.
    int updatersMade = 0;
    const SoftwareUpdaterFactory factory = [&](const SoftwareUpdateConfiguration&, SoftwareUpdateUserDriving&,
                                               SoftwareUpdateRelaunchPostponing) {
        ++updatersMade;
        return std::make_unique<FakeSoftwareUpdateChecker>();
    };
    EXPECT_EQ(SoftwareUpdateRuntime::production(
                  QJsonObject {}, [] { return VantroLanguage::english; },
                  [] { return DictationState::idle(); }, [] {}, factory),
        nullptr);
    EXPECT_EQ(updatersMade, 0);
}

TEST(SoftwareUpdateRuntimeProductionTest, RetryReachesTheUpdaterAndTheRelaunchWaitsForIdleDictation)
{
    // Neither pointer owns its target: the fake belongs to whoever takes the factory's result, so
    // both are used only while the runtime is alive.
    FakeSoftwareUpdateChecker* made = nullptr;
    SoftwareUpdateUserDriving* driver = nullptr;
    SoftwareUpdateRelaunchPostponing postpone;
    const SoftwareUpdaterFactory factory
        = [&](const SoftwareUpdateConfiguration& configuration, SoftwareUpdateUserDriving& d,
              SoftwareUpdateRelaunchPostponing p) {
              EXPECT_EQ(configuration.feedURL, QUrl(QStringLiteral("https://updates.example.com/feed")));
              auto checker = std::make_unique<FakeSoftwareUpdateChecker>();
              made = checker.get();
              driver = &d;
              postpone = std::move(p);
              return checker;
          };
    // Captured by reference below, so each assignment to it is what the runtime reads the next
    // time it asks for the state.
    DictationState live = DictationState::idle();
    auto runtime = SoftwareUpdateRuntime::production(
        validInfo(), [] { return VantroLanguage::english; }, [&] { return live; }, [] {}, factory);
    ASSERT_NE(runtime, nullptr);
    ASSERT_NE(made, nullptr);

    SoftwareUpdateFeedItem item;
    item.displayVersion = QStringLiteral("2.1");
    item.version = QStringLiteral("210");
    item.isCritical = true;
    driver->updateFound(item, [](SoftwareUpdateChoice) {});
    EXPECT_TRUE(runtime->blocksNewDictation());
    // A failure does not lift the block of a critical item; only the not-found answer after the
    // retry does.
    driver->updaterFailed(2000, [] {});
    runtime->coordinator()->retry();
    EXPECT_EQ(made->checks, 1);
    EXPECT_TRUE(runtime->blocksNewDictation()) << "the retried required update still blocks";
    EXPECT_EQ(runtime->coordinator()->phase()->kind, SoftwareUpdatePhase::Kind::checking);
    driver->updateNotFound([] {});
    EXPECT_FALSE(runtime->blocksNewDictation()) << "nothing newer: the block is lifted";

    // False means the relaunch need not wait, as dictation is idle. While listening the answer is
    // true and the handler is held: another listening update leaves the count at 0, and the
    // completed state brings it to 1.
    EXPECT_FALSE(postpone([] {}));
    live = DictationState::listening({});
    int relaunches = 0;
    EXPECT_TRUE(postpone([&] { ++relaunches; }));
    runtime->updateDictationState(DictationState::listening({}));
    EXPECT_EQ(relaunches, 0);
    live = DictationState::completed();
    runtime->updateDictationState(live);
    EXPECT_EQ(relaunches, 1);
}

} // namespace
} // namespace vantro
