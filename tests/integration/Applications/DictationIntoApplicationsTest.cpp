/*
 * Sets a suite up in steps, each giving up early on failure: tools, scratch directory, spoken
 * phrase, harness. A missing tool or an unrendered phrase returns before the harness starts, with
 * the reason left in `missing` or `startError`. Each case can then have its own clipboard holder
 * started.
 */
#include "DictationIntoApplicationsTest.h"

#include <QDir>

namespace vantro::test {

void DictationIntoApplicationsTest::startSuite(const QString& scratchPattern)
{
    missing
        = DesktopApplicationHarness::missingFacility({ "xdotool", "pactl", "paplay", "espeak-ng", "sox" });
    if (!missing.isEmpty())
        return;
    scratch = new QTemporaryDir(
        QDir(qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath())).filePath(scratchPattern));
    QString error;
    phrase = SpokenPhrase::render(QStringLiteral("one two"), scratch->path(), &error);
    if (phrase.pcm.isEmpty()) {
        startError = error;
        return;
    }
    harness = DesktopApplicationHarness::signedInAndReady(&error);
    if (!harness)
        startError = error;
}

void DictationIntoApplicationsTest::holdUserClipboard()
{
    holder = nullptr; // the last holder's clipboard ends before the next one's starts
    holder = std::make_unique<ChildProgram>(
        qEnvironmentVariable("PASTE_TARGET_WINDOW"), QStringList { QStringLiteral("--hold-clipboard") });
    // A failed ASSERT leaves only this function; the calling case runs on unless it checks
    // HasFatalFailure().
    ASSERT_TRUE(holder->waitForLine(QStringLiteral("READY")));
    userClipboard = printedFormats(holder->lines);
    ASSERT_TRUE(userClipboard.contains(QStringLiteral("text/plain")));
}

} // namespace vantro::test
