// The instruments the end-to-end suites measure the application with, checked on the same
// private desktop without the application: what is played into the virtual microphone
// reaches a recorder whole (and the comparison says so), a recorder shows as a new
// recording stream, and a GTK entry application takes the focus and reports what it holds.
#include "EntryApplication.h"
#include "FilesHolding.h"
#include "PcmComparison.h"
#include "SpokenPhrase.h"
#include "VirtualMicrophone.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace vantro {
namespace {

using namespace std::chrono_literals;

void requireTools(std::initializer_list<const char*> tools)
{
    for (const char* tool : tools) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty()) {
            if (qEnvironmentVariable("CI") == u"true")
                GTEST_FAIL() << tool << " is not installed";
            GTEST_SKIP() << tool << " is not installed";
        }
    }
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < bound.count()) {
        if (condition())
            return true;
        QThread::msleep(50);
    }
    return condition();
}

TEST(DesktopToolsTest, APhrasePlayedIntoTheVirtualMicrophoneReachesARecorderWhole)
{
    requireTools({ "pacat", "parec", "pactl", "espeak-ng", "sox" });
    QTemporaryDir scratch;
    QString error;
    const test::SpokenPhrase phrase = test::SpokenPhrase::render(
        QStringLiteral("hello world, please open the window"), scratch.path(), &error);
    ASSERT_FALSE(phrase.pcm.isEmpty()) << error.toStdString();

    const QSet<int> before = test::VirtualMicrophone::recordingStreams();
    QProcess recorder;
    // Into a file: a pipe nobody reads would stall the recorder after two seconds.
    const QString recording = scratch.filePath(QStringLiteral("heard.raw"));
    recorder.setStandardOutputFile(recording);
    recorder.start(QStringLiteral("parec"),
        { QStringLiteral("--device=vmic"), QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
            QStringLiteral("--rate=16000"), QStringLiteral("--channels=1"),
            QStringLiteral("--latency-msec=20") });
    ASSERT_TRUE(recorder.waitForStarted());
    ASSERT_TRUE(
        waitFor([&] { return !(test::VirtualMicrophone::recordingStreams() - before).isEmpty(); }, 5s))
        << "the recorder's stream did not show";

    test::VirtualMicrophone microphone;
    ASSERT_TRUE(microphone.startPlaying(phrase.pcm)) << microphone.error().toStdString();
    ASSERT_TRUE(microphone.waitUntilPlayed(test::VirtualMicrophone::duration(phrase.pcm) + 5s))
        << microphone.error().toStdString();
    // The tail is still on its way through the sound server: the recording is read until it
    // holds the whole phrase, or the bound passes and the comparison says what is missing.
    const auto heardSoFar = [&] {
        QFile heardFile(recording);
        return heardFile.open(QIODevice::ReadOnly) ? heardFile.readAll() : QByteArray();
    };
    waitFor([&] { return test::PcmComparison::compare(phrase.pcm, heardSoFar()).complete(); }, 5s);
    recorder.terminate();
    recorder.waitForFinished(5000);
    const QByteArray heard = heardSoFar();

    const auto comparison = test::PcmComparison::compare(phrase.pcm, heard);
    EXPECT_TRUE(comparison.complete()) << comparison.describe().toStdString();
    // Cutting the first spoken 200 ms, or 100 ms a third into the phrase, out of what the
    // recorder heard is noticed.
    const qsizetype speechAt = (comparison.offset + comparison.speechStart) * 2;
    const qsizetype third = speechAt + phrase.pcm.size() / 6 * 2;
    for (const QByteArray& lossy :
        { heard.mid(speechAt + 6400), heard.left(third) + heard.mid(third + 3200) }) {
        const auto comparison = test::PcmComparison::compare(phrase.pcm, lossy);
        EXPECT_FALSE(comparison.complete()) << comparison.describe().toStdString();
    }
}

TEST(DesktopToolsTest, AGtkEntryTakesTheFocusAndReportsWhatItHolds)
{
    requireTools({ "yad", "xdotool", "dbus-send" });
    test::EntryApplication first(QStringLiteral("First entry"));
    test::EntryApplication second(QStringLiteral("Second entry"));
    ASSERT_TRUE(first.start()) << first.error().toStdString();
    ASSERT_TRUE(second.start()) << second.error().toStdString();

    ASSERT_TRUE(first.activate());
    EXPECT_FALSE(second.hasFocus());
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
            QStringLiteral("morning") });
    EXPECT_TRUE(waitFor([&] { return first.text() == u"morning"; }, 5s)) << first.text().toStdString();
    ASSERT_TRUE(second.activate());
    EXPECT_FALSE(first.hasFocus());
    EXPECT_EQ(second.text(), QString());
    EXPECT_EQ(first.finish(), QStringLiteral("morning"));
    EXPECT_EQ(second.finish(), QString());
}

TEST(DesktopToolsTest, FindsAWordInAnyCaseAndEncodingUnderADirectory)
{
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral(".local/state/app")));
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(root.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    write(QStringLiteral("plain.txt"), "nothing here");
    write(QStringLiteral(".local/state/app/log"), "said: Happy BIRTHDAY party");
    write(QStringLiteral(".hidden"), QByteArray("x\0b\0i\0r\0t\0h\0d\0a\0y\0", 18));
    write(QStringLiteral("settings.ini"), "birth day");

    QStringList found = test::filesHolding(root.path(), QStringLiteral("birthday"));
    found.sort();
    EXPECT_EQ(found,
        QStringList({ root.filePath(QStringLiteral(".hidden")),
            root.filePath(QStringLiteral(".local/state/app/log")) }));
    EXPECT_TRUE(test::filesHolding(root.path(), QStringLiteral("absent")).isEmpty());
}

} // namespace
} // namespace vantro
