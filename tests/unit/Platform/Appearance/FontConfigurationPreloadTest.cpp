#include "Platform/Appearance/FontConfigurationPreload.h"

#include "support/ProcessThreads.h"

#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

namespace vantro {
namespace {

using test::threadsNamed;

// The preload's thread must be gone before the application object can be: whether the start
// waits for it or leaves early (a second instance), nothing of it runs on afterwards.
TEST(FontConfigurationPreloadTest, TheLoadEndsBeforeWaitOrDestructionReturns)
{
    const QString thread = QStringLiteral("fontconfig");
    {
        FontConfigurationPreload preload;
        preload.wait();
        EXPECT_EQ(threadsNamed(thread), 0);
        preload.wait(); // a second wait returns at once
    }
    {
        FontConfigurationPreload leftEarly;
    }
    EXPECT_EQ(threadsNamed(thread), 0);

    // What it loaded is the configuration every later look-up uses: the desktop's fonts.
    FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
    ASSERT_NE(fonts, nullptr);
    EXPECT_GT(fonts->nfont, 0);
}

} // namespace
} // namespace vantro
