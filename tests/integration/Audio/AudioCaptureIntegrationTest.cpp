// Records through a real PulseAudio server (started by desktop-session with the virtual
// microphone "vmic" as its default source): speech played into the virtual sink, PCM
// written into a pipe source, and a change of the server's default source mid-recording.
#include "Audio/AudioCapture.h"
#include "Audio/AudioCaptureError.h"
#include "Audio/AudioLevelMeter.h"
#include "Audio/PulseAudioInputDeviceProvider.h"
#include "Audio/VantroInputDeviceError.h"
#include "Platform/Audio/PulseAudioConnection.h"
#include "Platform/Audio/PulseAudioInputEngine.h"
#include "Platform/Audio/PulseDefaultSourceMonitor.h"
#include "Support/CancellationError.h"
#include "Support/SystemMonotonicClock.h"
#include "support/EventLoop.h"
#include "support/MappedLibrary.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTimer>
#include <QtEndian>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>

namespace vantro {
namespace {

using namespace std::chrono_literals;

QString scratch()
{
    return qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath());
}

int run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(20000))
        return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Loads the pipe source once, before any test records.
class PulseEnvironment : public testing::Environment {
public:
    void SetUp() override
    {
        fifo = QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath("mic.fifo");
        ASSERT_EQ(
            run("pactl",
                { "load-module", "module-pipe-source", "source_name=pipemic", "file=" + fifo, "format=s16le",
                    "rate=16000", "channels=1", "source_properties=device.description=PipeMic" }),
            0);
    }
    static inline QString fifo;
};

struct Recording {
    std::vector<QByteArray> frames;
    std::optional<AudioCaptureError::Code> error;
    bool finished = false;

    QByteArray joined() const
    {
        QByteArray bytes;
        for (const auto& frame : frames)
            bytes += frame;
        return bytes;
    }
};

QCoro::Task<> drain(std::shared_ptr<DictationAudioFrameStream> stream, Recording& recording)
{
    try {
        while (auto frame = co_await stream->next({}))
            recording.frames.push_back(std::move(*frame));
    } catch (const AudioCaptureError& error) {
        recording.error = error.code();
    } catch (const CancellationError&) {
    }
    recording.finished = true;
}

class AudioCaptureIntegrationTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(run("pactl", { "set-default-source", "vmic" }), 0);
        ASSERT_TRUE(waitForDefault("vmic"));
    }

    bool waitForDefault(const QString& uid)
    {
        return test::runUntil([&] {
            try {
                return provider->currentInputDevice().uid == uid;
            } catch (const VantroInputDeviceError&) {
                return false;
            }
        });
    }

    std::unique_ptr<AudioCapture> makeCapture()
    {
        return std::make_unique<AudioCapture>(provider, PulseAudioInputEngine::factory(connection), clock);
    }

    std::shared_ptr<PulseAudioConnection> connection = std::make_shared<PulseAudioConnection>();
    std::shared_ptr<PulseDefaultSourceMonitor> monitor
        = std::make_shared<PulseDefaultSourceMonitor>(connection);
    std::shared_ptr<PulseAudioInputDeviceProvider> provider
        = std::make_shared<PulseAudioInputDeviceProvider>(monitor);
    std::shared_ptr<SystemMonotonicClock> clock = std::make_shared<SystemMonotonicClock>();
    std::mutex levelMutex;
    std::vector<double> levels;
};

// The clients of the audio server that name themselves as the application does.
int applicationClients()
{
    QProcess pactl;
    pactl.start("pactl", { "list", "clients" });
    if (!pactl.waitForFinished(20000) || pactl.exitCode() != 0)
        return -1;
    return static_cast<int>(
        QString::fromUtf8(pactl.readAllStandardOutput()).count("application.name = \"Vantro\""));
}

// The application builds its connection and monitor before its first window and uses them only
// later: nothing reaches the server (and no loop thread runs) until the first read, which then
// answers from it. Once the last holder has gone the loop's thread has stopped, so at quit
// nothing of it can post to the main thread any more.
TEST(AudioServerConnectionIntegrationTest, NothingConnectsBeforeTheFirstReadWhichThenAnswers)
{
    ASSERT_EQ(run("pactl", { "set-default-source", "vmic" }), 0);
    const int before = applicationClients();
    ASSERT_GE(before, 0);
    const int loopsBefore = PulseAudioConnection::runningLoops();
    {
        auto connection = std::make_shared<PulseAudioConnection>();
        const auto monitor = std::make_shared<PulseDefaultSourceMonitor>(connection);
        const PulseAudioInputDeviceProvider provider(monitor);
        EXPECT_EQ(applicationClients(), before);
        EXPECT_EQ(PulseAudioConnection::runningLoops(), loopsBefore);

        EXPECT_EQ(provider.currentInputDevice(), (VantroInputDeviceIdentity { "vmic", "VirtualMic" }));
        EXPECT_EQ(applicationClients(), before + 1);
        EXPECT_EQ(PulseAudioConnection::runningLoops(), loopsBefore + 1);
    }
    EXPECT_EQ(PulseAudioConnection::runningLoops(), loopsBefore);
}

TEST_F(AudioCaptureIntegrationTest, TheProviderNamesTheServersDefaultSource)
{
    EXPECT_EQ(provider->currentInputDevice(), (VantroInputDeviceIdentity { "vmic", "VirtualMic" }));
    ASSERT_EQ(run("pactl", { "set-default-source", "pipemic" }), 0);
    ASSERT_TRUE(waitForDefault("pipemic"));
    EXPECT_EQ(provider->currentInputDevice().displayName, "PipeMic");
}

// The rate is measured from the first frame on: a PulseAudio server that has just started
// takes a moment (up to about a second and a half on a loaded machine) before its null
// sink's monitor delivers anything, and that wait says nothing about the capture.
TEST_F(AudioCaptureIntegrationTest, RecordsSpeechFromTheDefaultInputAtItsLevel)
{
    const QString speech = QDir(scratch()).filePath("speech.wav");
    const QString speech16k = QDir(scratch()).filePath("speech16k.raw");
    ASSERT_EQ(
        run("espeak-ng",
            { "-w", speech, "Vantro records the default microphone in frames of one tenth of a second" }),
        0);
    ASSERT_EQ(
        run("sox",
            { speech, "-r", "16000", "-c", "1", "-b", "16", "-e", "signed-integer", "-t", "raw", speech16k }),
        0);
    QFile reference(speech16k);
    ASSERT_TRUE(reference.open(QIODevice::ReadOnly));
    const QByteArray referencePcm = reference.readAll();
    // Loud parts only: the level of the source where it speaks.
    auto loudLevel = [](const QByteArray& pcm) {
        std::vector<double> windowLevels;
        for (qsizetype offset = 0; offset + 1600 <= pcm.size(); offset += 1600)
            windowLevels.push_back(AudioLevelMeter::normalizedRMS(pcm.mid(offset, 1600)));
        std::sort(windowLevels.begin(), windowLevels.end());
        return windowLevels.empty() ? 0.0 : windowLevels[windowLevels.size() * 9 / 10];
    };

    // The phrase plays in a loop into the sink whose monitor feeds the virtual microphone.
    QProcess player;
    player.start("sh", { "-c", "while :; do paplay -d vsink \"$0\" || exit 1; done", speech });
    ASSERT_TRUE(player.waitForStarted());

    // The resampler's library is loaded by the first recording that needs it (the server
    // delivers its own rate, not 16 kHz); nothing in this suite calls libsoxr directly.
    EXPECT_FALSE(test::isMapped(VANTRO_LIBSOXR_FILE));
    auto capture = makeCapture();
    test::runUntilFinished(capture->preflight());
    auto stream = test::runUntilFinished(capture->start([this](double level) {
        std::lock_guard lock(levelMutex);
        levels.push_back(level);
    }));
    Recording recording;
    auto reading = drain(stream, recording);
    ASSERT_TRUE(test::runUntil([&] { return !recording.frames.empty() || recording.finished; }, 10000ms));
    const std::size_t framesBeforeWindow = recording.frames.size();
    test::runFor(3000ms);
    const std::size_t framesInWindow = recording.frames.size() - framesBeforeWindow;
    test::runUntilFinished(capture->stop());
    test::runUntilFinished(std::move(reading));
    player.kill();
    player.waitForFinished();

    EXPECT_FALSE(recording.error.has_value());
    EXPECT_TRUE(test::isMapped(VANTRO_LIBSOXR_FILE));
    EXPECT_GE(framesInWindow, 26u) << "3 s of audio is 30 frames of 0.1 s";
    EXPECT_LE(framesInWindow, 32u);
    QByteArray captured;
    for (std::size_t i = 0; i + 1 < recording.frames.size(); ++i)
        EXPECT_EQ(recording.frames[i].size(), 3200);
    for (const auto& frame : recording.frames)
        captured += frame;
    EXPECT_NEAR(loudLevel(captured), loudLevel(referencePcm), 0.05);
    std::lock_guard lock(levelMutex);
    EXPECT_GE(levels.size(), 20u) << "about one report every 0.05 s while buffers arrive";
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.5);
}

TEST_F(AudioCaptureIntegrationTest, PcmWrittenIntoAPipeSourceComesOutSampleExact)
{
    ASSERT_EQ(run("pactl", { "set-default-source", "pipemic" }), 0);
    ASSERT_TRUE(waitForDefault("pipemic"));

    // One second of a sweep with a ramp under it: no two stretches look alike.
    QByteArray written(32000, Qt::Uninitialized);
    for (int i = 0; i < 16000; ++i) {
        const double sweep = 0.5 * std::sin(2 * M_PI * (200 + 0.1 * i) * i / 16000.0);
        qToLittleEndian<qint16>(
            static_cast<qint16>(std::lround(sweep * 20000 + (i % 997) - 498)), written.data() + 2 * i);
    }

    auto capture = makeCapture();
    test::runUntilFinished(capture->preflight());
    auto stream = test::runUntilFinished(capture->start());
    Recording recording;
    auto reading = drain(stream, recording);
    // Silence after it pushes the last samples through the input's 1024-frame buffering.
    const QByteArray fed = written + QByteArray(8192, '\0');
    std::thread writer([&] {
        const int fd = ::open(PulseEnvironment::fifo.toLocal8Bit().constData(), O_WRONLY);
        ASSERT_GE(fd, 0);
        qsizetype done = 0;
        while (done < fed.size()) {
            const ssize_t n = ::write(fd, fed.constData() + done, static_cast<size_t>(fed.size() - done));
            if (n <= 0)
                break;
            done += n;
        }
        ::close(fd);
    });
    writer.join();
    // Stopped once every written sample has come through the server's buffering.
    EXPECT_TRUE(
        test::runUntil([&] { return recording.joined().indexOf(written) >= 0 || recording.finished; }, 10s))
        << "the written samples did not appear unchanged and in order";
    test::runUntilFinished(capture->stop());
    test::runUntilFinished(std::move(reading));

    EXPECT_FALSE(recording.error.has_value());
    EXPECT_GE(recording.joined().indexOf(written), 0) << "the written samples appear unchanged and in order";
}

TEST_F(AudioCaptureIntegrationTest, SwitchingTheDefaultSourceEndsTheRecording)
{
    auto capture = makeCapture();
    test::runUntilFinished(capture->preflight());
    auto stream = test::runUntilFinished(capture->start());
    Recording recording;
    auto reading = drain(stream, recording);
    ASSERT_TRUE(test::runUntil([&] { return recording.frames.size() >= 3; }))
        << "the virtual microphone delivers";

    // The stream stays on the virtual microphone (the engine pins it to its source), whose
    // next buffer brings the change to light.
    ASSERT_EQ(run("pactl", { "set-default-source", "pipemic" }), 0);
    ASSERT_TRUE(test::runUntil([&] { return recording.finished; }));
    EXPECT_EQ(recording.error, AudioCaptureError::Code::inputDeviceChanged);
    test::runUntilFinished(capture->stop());
}

// A server that stops answering (here: stopped with SIGSTOP) must not stall the main
// thread: the input opens on the capture's worker, which waits for libpulse's time-out, while
// the event loop keeps turning and a cancel ends the start at once.
TEST_F(AudioCaptureIntegrationTest, AStalledServerLeavesTheMainThreadResponsive)
{
    QFile pidFile(QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).filePath("pulse/pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the server wrote no pid file";
    const pid_t server = static_cast<pid_t>(pidFile.readAll().trimmed().toInt());
    ASSERT_GT(server, 1);

    auto capture = makeCapture();
    test::runUntilFinished(capture->preflight());
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    struct Resume {
        pid_t server;
        ~Resume() { ::kill(server, SIGCONT); }
    } resume { server };

    auto start = capture->start();
    // The longest the main thread went without running a 10 ms timer while the server was silent.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    QObject::connect(
        &ticker, &QTimer::timeout, [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    sinceTick.start();
    ticker.start(10);
    test::runFor(1500ms);
    ticker.stop();
    std::printf(
        "longest main-thread gap with the server stopped: %lld ms\n", static_cast<long long>(longestGap));
    EXPECT_LT(longestGap, 250);

    QElapsedTimer cancelling;
    cancelling.start();
    test::runUntilFinished(capture->cancel());
    EXPECT_THROW(test::runUntilFinished(std::move(start)), CancellationError);
    EXPECT_LT(cancelling.elapsed(), 500) << "the cancel does not wait for the server";

    // Once the server runs again, the same connection records.
    ::kill(server, SIGCONT);
    auto fresh = makeCapture();
    auto stream = test::runUntilFinished(fresh->start(), 40s);
    test::runUntilFinished(fresh->stop());
}

} // namespace
} // namespace vantro

[[maybe_unused]] static testing::Environment* const pulseEnvironment
    = testing::AddGlobalTestEnvironment(new vantro::PulseEnvironment);
