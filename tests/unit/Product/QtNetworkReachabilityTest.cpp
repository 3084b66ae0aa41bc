#include "Product/QtNetworkReachability.h"
#include "support/EventLoop.h"

#include <QNetworkInformation>

#include <gtest/gtest.h>

namespace vantro {
namespace {

// When the backend is loaded decides whether the first window waits for it, and whether the
// product hears of a regained network at all.
TEST(QtNetworkReachabilityTest, TheBackendIsLoadedOnFirstUseAndOnlyOnce)
{
    const struct {
        const char* name;
        int listeners; // connections to reachabilityRegained
        bool otherSignal; // a connection to another signal
        bool asked; // isAvailable() called after the loop ran
        int loadsAtConnection;
        int loadsAfterTheLoopRan;
    } cases[] = {
        { "left alone", 0, false, false, 0, 0 },
        { "only destroyed() watched", 0, true, false, 0, 0 },
        { "one listener", 1, false, false, 0, 1 },
        { "two listeners", 2, false, false, 0, 1 },
        { "asked", 0, false, true, 0, 1 },
        { "listened to and asked", 1, false, true, 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int loads = 0;
        QtNetworkReachability reachability([&loads]() -> QNetworkInformation* {
            ++loads;
            return nullptr;
        });
        for (int listener = 0; listener < c.listeners; ++listener)
            QObject::connect(&reachability, &NetworkReachability::reachabilityRegained, [] {});
        if (c.otherSignal)
            QObject::connect(&reachability, &QObject::destroyed, [] {});
        EXPECT_EQ(loads, c.loadsAtConnection);
        test::drain();
        if (c.asked)
            EXPECT_FALSE(reachability.isAvailable());
        EXPECT_EQ(loads, c.loadsAfterTheLoopRan);
    }
}

TEST(QtNetworkReachabilityTest, AskingLoadsTheBackendAtOnceAndAnswersFromIt)
{
    int loads = 0;
    QtNetworkReachability reachability([&loads]() -> QNetworkInformation* {
        ++loads;
        return nullptr;
    });
    EXPECT_FALSE(reachability.isAvailable());
    EXPECT_EQ(loads, 1);
    EXPECT_FALSE(reachability.isAvailable());
    EXPECT_EQ(loads, 1);
}

// Qt's own loader, whatever this machine offers: the answer is whether a backend that reports
// reachability came up.
TEST(QtNetworkReachabilityTest, TheProductLoaderAnswersWhetherReachabilityCanBeKnown)
{
    const QtNetworkReachability reachability;
    const bool available = reachability.isAvailable();
    QNetworkInformation* information = QNetworkInformation::instance();
    EXPECT_EQ(available,
        information != nullptr && information->supports(QNetworkInformation::Feature::Reachability));
}

} // namespace
} // namespace vantro
