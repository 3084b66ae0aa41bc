/*
 * Shows a top-level widget with the wrong size and buttons, then checks that the enforcer behind
 * its attachment brings it to 720 by 560 and keeps its top-left corner. The correction comes from
 * a pass queued on the event loop, so a test disturbs the window, calls settle() and only then
 * looks at the result. A signal spy records finished passes, which tells a pass that changed the
 * window from one that found nothing to do. The last tests move the attachment to a second window
 * and delete an enforcer whose pass is still queued.
 */
#include "UI/Appearance.h"
#include "UI/VantroTheme.h"
#include "UI/VantroWindowAttachment.h"
#include "UI/VantroWindowConfigurator.h"
#include "UI/VantroWindowFrameEnforcer.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

namespace vantro {
namespace {

    constexpr QSize contract { 720, 560 };

    class VantroWindowContractTest : public ::testing::Test {
    protected:
        // The window starts out breaking the contract in size and in both buttons, so
        // expectContract() can only succeed if a pass has run. The spy has to exist before the
        // event loop runs, because creating the enforcer already queues a pass and the tests read
        // that first one from the spy.
        void SetUp() override
        {
            window.setWindowFlags(Qt::Window | Qt::WindowMaximizeButtonHint | Qt::WindowFullscreenButtonHint);
            window.resize(800, 600);
            window.move(140, 90);
            attachment = new VantroWindowAttachment(&window);
            enforcer = attachment->enforcer();
            ASSERT_NE(enforcer, nullptr);
            passes = std::make_unique<QSignalSpy>(enforcer, &VantroWindowFrameEnforcer::passFinished);
            window.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
            settle();
        }

        // Runs the event loop until the queued passes have run.
        void settle()
        {
            // Window events queue a pass, and a pass that changes the window causes more such
            // events, so a single round could stop halfway.
            for (int round = 0; round < 5; ++round)
                QCoreApplication::processEvents();
        }

        // Equal minimum and maximum sizes are what stop the window from being resized, so the
        // current size alone would not be enough to check. The final conforms() call also ties the
        // enforcer's own idea of drift to the properties listed here.
        void expectContract()
        {
            EXPECT_EQ(window.size(), contract);
            EXPECT_EQ(window.minimumSize(), contract);
            EXPECT_EQ(window.maximumSize(), contract);
            EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
            EXPECT_FALSE(window.windowFlags() & Qt::WindowFullscreenButtonHint);
            EXPECT_TRUE(window.windowFlags() & Qt::WindowCloseButtonHint);
            EXPECT_TRUE(window.windowFlags() & Qt::WindowMinimizeButtonHint);
            EXPECT_FALSE(window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
            EXPECT_TRUE(window.hasMouseTracking());
            EXPECT_FALSE(window.testAttribute(Qt::WA_TransparentForMouseEvents));
            EXPECT_TRUE(window.autoFillBackground());
            EXPECT_EQ(window.palette().color(QPalette::Window), Appearance::resolve(VantroTheme::Palette::canvas(), &window));
            EXPECT_TRUE(VantroWindowConfigurator::conforms(&window));
        }

        // Counts passes whose first signal argument is true, meaning that the pass changed the
        // window. The second argument, not counted here, is true for the first pass a window gets.
        int appliedPasses() const
        {
            int count = 0;
            for (const QList<QVariant>& pass : *passes)
                count += pass.at(0).toBool() ? 1 : 0;
            return count;
        }

        QWidget window;
        VantroWindowAttachment* attachment = nullptr;
        VantroWindowFrameEnforcer* enforcer = nullptr;
        std::unique_ptr<QSignalSpy> passes;
    };

    TEST_F(VantroWindowContractTest, FirstPassAppliesTheContractKeepingTheTopLeft)
    {
        expectContract();
        EXPECT_EQ(window.pos(), QPoint(140, 90));
        ASSERT_GE(passes->size(), 1);
        EXPECT_TRUE(passes->at(0).at(1).toBool()) << "the first pass is the window's first";
        EXPECT_EQ(VantroWindowFrameEnforcer::retained(&window), enforcer);
        EXPECT_TRUE(enforcer->configuredAtLeastOnce());
    }

    TEST_F(VantroWindowContractTest, ForcedResizeReturnsToTheContractAtTheSameTopLeft)
    {
        // The window moves away from its starting place first, so a pass that put it back at 140,
        // 90 would fail the position check.
        window.move(300, 200);
        settle();
        passes->clear();
        // The limits have to be opened before the resize, since Qt would otherwise clamp 900 by
        // 700 back to 720 by 560 and nothing would drift.
        window.setMinimumSize(0, 0);
        window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window.resize(900, 700);
        settle();
        expectContract();
        EXPECT_EQ(window.pos(), QPoint(300, 200)) << "a moved window keeps its new place";
        // Minimum, maximum and size all changed before the event loop ran, and a single applied
        // pass corrects the three together.
        EXPECT_EQ(appliedPasses(), 1);
        for (const QList<QVariant>& pass : *passes)
            EXPECT_FALSE(pass.at(1).toBool()) << "a later pass does not bring the window forward again";
    }

    TEST_F(VantroWindowContractTest, OnePixelOfDriftIsDrift)
    {
        // Raising the maximum first makes room for 721; the raised minimum then pushes the window
        // one pixel wider without a resize call.
        window.setMaximumSize(721, 560);
        window.setMinimumSize(721, 560);
        // Checked before the event loop runs, while the drift is still there to be seen.
        ASSERT_EQ(window.size(), QSize(721, 560));
        settle();
        expectContract();
    }

    TEST_F(VantroWindowContractTest, MaximiseAndFullScreenAreUndone)
    {
        const QPoint topLeft = window.pos();
        window.showMaximized();
        settle();
        expectContract();
        EXPECT_EQ(window.pos(), topLeft);

        window.showFullScreen();
        settle();
        expectContract();
        EXPECT_EQ(window.pos(), topLeft);
    }

    TEST_F(VantroWindowContractTest, ReEnablingTheMaximiseButtonIsUndone)
    {
        window.setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        // Qt hides a widget when its window flags change, so it has to be shown again.
        window.show();
        settle();
        expectContract();
    }

    TEST_F(VantroWindowContractTest, BurstOfEventsGivesExactlyOnePass)
    {
        passes->clear();
        // Sends 100 events straight to the window, two in each of 50 rounds. They are delivered
        // without returning to the event loop, so they must all share one queued pass.
        for (int index = 0; index < 50; ++index) {
            QResizeEvent resize(contract, contract);
            QCoreApplication::sendEvent(&window, &resize);
            QEvent update(QEvent::UpdateRequest);
            QCoreApplication::sendEvent(&window, &update);
        }
        EXPECT_TRUE(enforcer->enforcementScheduled());
        EXPECT_EQ(passes->size(), 0) << "no pass runs inside the event that caused it";
        QCoreApplication::processEvents();
        EXPECT_EQ(passes->size(), 1);
        EXPECT_FALSE(passes->at(0).at(0).toBool()) << "a window that has not drifted is left alone";
    }

    TEST_F(VantroWindowContractTest, BackgroundFollowsTheAppearance)
    {
        Appearance::force(&window, ColorScheme::dark);
        settle();
        // Literal colours are used because expectContract() compares only with the resolved
        // palette colour and would not notice if that colour itself were wrong.
        EXPECT_EQ(window.palette().color(QPalette::Window), QColor(28, 27, 26));
        Appearance::force(&window, ColorScheme::light);
        settle();
        EXPECT_EQ(window.palette().color(QPalette::Window), QColor(251, 250, 248));
        expectContract();
    }

    TEST_F(VantroWindowContractTest, TitleAloneIsNotDrift)
    {
        passes->clear();
        window.setWindowTitle(QStringLiteral("elsewhere"));
        QEvent update(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window, &update);
        settle();
        EXPECT_EQ(appliedPasses(), 0);
        EXPECT_EQ(window.windowTitle(), u"elsewhere");
    }

    TEST_F(VantroWindowContractTest, EnforcerFollowsTheAttachmentToAnotherWindow)
    {
        QWidget other;
        other.resize(500, 400);
        other.move(60, 50);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        passes->clear();

        // Reparenting also hands over ownership: the attachment is destroyed with the second
        // window at the end of this test, so the fixture's pointer must not be used after that.
        attachment->setParent(&other);
        EXPECT_EQ(attachment->enforcer(), enforcer) << "the same enforcer follows";
        EXPECT_EQ(enforcer->window(), &other);
        // The checks up to the next settle() show that the switch itself happens at once and that
        // the record of a first pass starts afresh; only the resizing waits for the event loop.
        EXPECT_FALSE(enforcer->configuredAtLeastOnce());
        EXPECT_EQ(VantroWindowFrameEnforcer::retained(&window), nullptr);
        EXPECT_EQ(VantroWindowFrameEnforcer::retained(&other), enforcer);
        settle();
        EXPECT_EQ(other.size(), contract);
        EXPECT_EQ(other.pos(), QPoint(60, 50));
        ASSERT_GE(passes->size(), 1);
        EXPECT_TRUE(passes->at(0).at(1).toBool()) << "the new window gets a first pass";

        // The old window is no longer watched.
        passes->clear();
        window.setMinimumSize(0, 0);
        window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window.resize(900, 700);
        settle();
        EXPECT_EQ(window.size(), QSize(900, 700));
    }

    TEST(VantroWindowFrameEnforcer, QueuedPassOfADestroyedEnforcerDoesNothing)
    {
        QWidget window;
        auto* enforcer = new VantroWindowFrameEnforcer(&window);
        ASSERT_TRUE(enforcer->enforcementScheduled());
        delete enforcer;
        QCoreApplication::processEvents();
        // The widget still has its default maximum size, which a pass would have replaced with the
        // contract size.
        EXPECT_NE(window.maximumSize(), contract);
    }

} // namespace
} // namespace vantro
