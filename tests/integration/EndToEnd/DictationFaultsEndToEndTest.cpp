// The real vantro binary, signed in and ready on a private desktop, dictating into a GTK
// application nobody here wrote while the loopback cloud service misbehaves: the speech
// played into the virtual microphone before the service answered reaches it whole, every
// injected fault ends the dictation in a state the person can see, within its bound, with
// no connection left open and the next dictation working, a final text that arrives after
// the focus moved elsewhere waits in the result-fallback window instead of going into the
// other application, and nothing the person said is kept in a file under HOME.
#include "AccessibleNameChanges.h"
#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"
#include "EntryApplication.h"
#include "FilesHolding.h"
#include "PcmComparison.h"
#include "SpokenPhrase.h"
#include "VirtualMicrophone.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <functional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;

// What the HUD and the result-fallback window are called on the accessibility bus, in
// either interface language.
const QStringList listeningTitles { QStringLiteral("Listening"), QStringLiteral("正在聆听") };
const QStringList failedTitles { QStringLiteral("Temporarily Unavailable"), QStringLiteral("暂时不可用") };
const QStringList noVoiceTitles { QStringLiteral("No Clear Voice Detected"),
    QStringLiteral("未检测到近距离语音") };
const QStringList doneTitles { QStringLiteral("Done"), QStringLiteral("已完成") };
const QStringList fallbackCopyButtons { QStringLiteral("Copy & Close"), QStringLiteral("复制并关闭") };
const QStringList fallbackCloseButtons { QStringLiteral("Close"), QStringLiteral("关闭") };
// The signed-in account as the ready screen names it: the harness's phone number, masked.
const QString accountLabel = QStringLiteral("138****8000");

// Whether `written` holds a word (four letters or more) of the service's final text: what
// the application writes is that text after its correction dictionary, which another
// case of the program may have filled.
bool holdsAWordOf(const QString& written, const QString& finalText)
{
    const test::SpokenPhrase text { finalText, {}, {} };
    const QStringList words = text.words();
    if (std::none_of(words.begin(), words.end(), [](const QString& word) { return word.size() >= 4; }))
        return !finalText.isEmpty() && written.contains(finalText, Qt::CaseInsensitive);
    return text.sharesAWordWith(written);
}

// How long one dictation may take to reach its end state once the fault or the stop
// happened: the service answers at once, so this bounds the application alone.
constexpr auto endStateBound = 10s;

// What the application showed while a dictation ran, gathered by polling the
// accessibility bus and from the names it announced there (a failure's HUD stays on screen
// only for a moment, shorter than a look at a busy bus may take).
struct Seen {
    bool listening = false;
    bool failed = false;
    bool noVoice = false;
    bool done = false;
    bool fallback = false;
    QStringList texts; // every text field's content seen, the fallback window's included

    bool fallbackHolds(const QString& text) const
    {
        return fallback && std::any_of(texts.begin(), texts.end(), [&](const QString& t) {
            return holdsAWordOf(t, text);
        });
    }
    std::string describe() const
    {
        return QStringLiteral("listening %1, failed %2, no voice %3, done %4, fallback %5, texts [%6]")
            .arg(listening)
            .arg(failed)
            .arg(noVoice)
            .arg(done)
            .arg(fallback)
            .arg(texts.join(QStringLiteral(" | ")))
            .toStdString();
    }
};

class DictationFaultsEndToEndTest : public ::testing::Test {
protected:
    // The signed-in application every case of the program shares: signing in and passing
    // the onboarding is the slow part. Each test starts from a ready application without
    // faults.
    static void SetUpTestSuite()
    {
        missing = DesktopApplicationHarness::missingFacility(
            { "yad", "pacat", "pactl", "espeak-ng", "sox", "xdotool" });
        if (!missing.isEmpty())
            return;
        scratch = new QTemporaryDir; // outside HOME: the test's own files are no evidence
        QString error;
        phrases.longer = test::SpokenPhrase::render(
            QStringLiteral("hello world, please open the window"), scratch->path(), &error);
        QDir(scratch->path()).mkdir(QStringLiteral("short"));
        phrases.shorter = test::SpokenPhrase::render(
            QStringLiteral("good morning everybody"), scratch->filePath(QStringLiteral("short")), &error);
        QDir(scratch->path()).mkdir(QStringLiteral("canary"));
        phrases.canary = test::SpokenPhrase::render(QStringLiteral("remember the birthday party"),
            scratch->filePath(QStringLiteral("canary")), &error);
        if (phrases.longer.pcm.isEmpty() || phrases.shorter.pcm.isEmpty() || phrases.canary.pcm.isEmpty()) {
            startError = error;
            return;
        }
        harness = DesktopApplicationHarness::signedInAndReady(&error);
        if (!harness) {
            startError = error;
            return;
        }
        announcements = new test::AccessibleNameChanges;
        // GTK applications register on the accessibility bus once it is enabled, which the
        // onboarding did: the target starts after it.
        target = new test::EntryApplication(QStringLiteral("Dictation target"));
        if (!target->start())
            startError = target->error();
    }

    static void TearDownTestSuite()
    {
        delete target;
        target = nullptr;
        delete announcements;
        announcements = nullptr;
        harness = nullptr; // shared with the other cases of the program
        delete scratch;
        scratch = nullptr;
    }

    void SetUp() override
    {
        if (!DesktopApplicationHarness::caseCanRun(missing, startError))
            return;
        QString error;
        harness = DesktopApplicationHarness::signedInAndReady(&error); // launched again if it quit
        ASSERT_NE(harness, nullptr) << error.toStdString();
        emulator().setFaults({});
        ASSERT_TRUE(target->activate()) << "the target application did not take the focus";
    }

    void TearDown() override
    {
        if (!HasFailure())
            return;
        if (!harness)
            return;
        harness->reportFailure(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Whatever a failed case left behind must not spoil the next one.
        pressAccessibleButtonOfApplication(fallbackCloseButtons);
    }

    static test::EmulatorProcess& emulator() { return harness->emulator(); }
    static qint64 applicationPid() { return harness->application().processId(); }

    static bool pressAccessibleButtonOfApplication(const QStringList& names)
    {
        return test::pressAccessibleButton(applicationPid(), names);
    }

    // The dictation shortcut, as a key press anywhere on the desktop.
    static void pressShortcut()
    {
        DesktopApplicationHarness::run(QStringLiteral("xdotool"),
            { QStringLiteral("key"), QString::fromLatin1(DesktopApplicationHarness::dictationKeys) });
    }

    // Adds what the application shows now to `seen`, and (unless told not to) what it
    // announced since the dictation began.
    static void look(Seen& seen, bool withAnnouncements = true)
    {
        bool copyButton = false;
        for (const test::AccessibleNode& node : test::accessibleSnapshot(applicationPid())) {
            seen.listening = seen.listening || listeningTitles.contains(node.name);
            seen.failed = seen.failed || failedTitles.contains(node.name);
            seen.noVoice = seen.noVoice || noVoiceTitles.contains(node.name);
            seen.done = seen.done || doneTitles.contains(node.name);
            copyButton
                = copyButton || (node.role == u"push button" && fallbackCopyButtons.contains(node.name));
            if (!node.text.isEmpty() && !seen.texts.contains(node.text))
                seen.texts.append(node.text);
        }
        seen.fallback = seen.fallback || copyButton;
        if (!withAnnouncements || !announcements)
            return;
        const qint64 pid = applicationPid();
        seen.listening = seen.listening || announcements->announced(pid, listeningTitles);
        seen.failed = seen.failed || announcements->announced(pid, failedTitles);
        seen.noVoice = seen.noVoice || announcements->announced(pid, noVoiceTitles);
        seen.done = seen.done || announcements->announced(pid, doneTitles);
    }

    // Looks at the application until `until` holds or `bound` passed; whether it held.
    static bool watch(Seen& seen, const std::function<bool()>& until, std::chrono::milliseconds bound)
    {
        return DesktopApplicationHarness::waitFor(
            [&] {
                look(seen);
                return until();
            },
            bound);
    }

    static QJsonObject dictationRecord(qsizetype index)
    {
        return emulator().dictations().at(index).toObject();
    }
    static QStringList sentBy(qsizetype index)
    {
        return dictationRecord(index).value(QStringLiteral("sent")).toVariant().toStringList();
    }

    // Whether the service already broke the dictation it recorded at `index` (closed it or
    // sent a message that is no JSON).
    static bool faultWentOut(qsizetype index)
    {
        if (index < 0)
            return false;
        const QStringList sent = sentBy(index);
        return sent.contains(QStringLiteral("close")) || sent.contains(QStringLiteral("malformed"));
    }

    // Whether the service's recording of the dictation at `index` holds the speech of `played`
    // from its first to its last spoken half second (true where there is nothing to wait for).
    static bool heardWhole(qsizetype index, const QByteArray& played)
    {
        if (index < 0)
            return true;
        const auto comparison = test::PcmComparison::compare(played, emulator().recordedAudio(index));
        return comparison.speechStart < 0 || comparison.complete();
    }

    static bool noConnectionLeft()
    {
        return DesktopApplicationHarness::waitFor(
            [] {
                const QJsonObject status = emulator().status();
                return status.value(QStringLiteral("openRealtimeConnections")).toInt(-1) == 0
                    && status.value(QStringLiteral("openRealtimeSockets")).toInt(-1) == 0;
            },
            5s);
    }

    struct Dictation {
        qsizetype record = -1; // index of the service's record of it
        Seen seen;
        qint64 recordingAfterMs = -1; // from the press to the application's recording stream
        bool serviceStartedBeforePlaying = false; // "session.started" was out when playing began
        bool stopped = false; // the second press was given
        qint64 endedAfterMs = -1; // from the press to the end state seen (or to the bound)
    };

    // Waits until the HUD no longer shows the end of an earlier dictation, which would pass
    // for the end of the next one.
    static void waitUntilTheHudSettled()
    {
        DesktopApplicationHarness::waitFor(
            [] {
                Seen now;
                look(now, false);
                return !now.failed && !now.noVoice && !now.done && !now.listening;
            },
            8s);
    }

    // One dictation into whatever holds the focus: the shortcut, `pcm` played at real time
    // as soon as the application records, the shortcut again once it listens (unless it
    // already ended), then a look at the application until it reached an end state or
    // `endStateBound` passed. `afterStop` runs just after the second press.
    static Dictation dictate(const QByteArray& pcm, const std::function<void()>& afterStop = {})
    {
        waitUntilTheHudSettled();
        if (announcements)
            announcements->clear();
        Dictation dictation;
        const qsizetype before = emulator().dictations().size();
        const QSet<int> streams = test::VirtualMicrophone::recordingStreams();
        QElapsedTimer sincePress;
        sincePress.start();
        pressShortcut();
        // Playing starts once the recording does, as a person starts speaking once they
        // pressed: every played frame is one the application was asked to hear.
        if (DesktopApplicationHarness::waitFor(
                [&] { return !(test::VirtualMicrophone::recordingStreams() - streams).isEmpty(); }, 5s))
            dictation.recordingAfterMs = sincePress.elapsed();
        dictation.serviceStartedBeforePlaying = emulator().dictations().size() > before
            && sentBy(before).contains(QStringLiteral("session.started"));
        test::VirtualMicrophone microphone;
        if (microphone.startPlaying(pcm)) {
            watch(
                dictation.seen, [&] { return microphone.waitUntilPlayed(0ms); },
                test::VirtualMicrophone::duration(pcm) + 5s);
        }
        // On a busy machine the connection can come up after the speech was played.
        qsizetype recorded = emulator().dictations().size();
        if (recorded <= before) {
            watch(
                dictation.seen,
                [&] {
                    recorded = emulator().dictations().size();
                    return recorded > before || dictation.seen.failed;
                },
                endStateBound);
        }
        dictation.record = recorded > before ? before : -1;
        // A second press after the dictation ended would start the next one: none once the
        // failure showed, or once the service's injected fault went out, which ends the
        // dictation without a press.
        if (!dictation.seen.failed && !faultWentOut(dictation.record)) {
            watch(
                dictation.seen, [&] { return dictation.seen.listening || dictation.seen.failed; }, 5s);
            // The second press comes once the service heard the phrase whole, as a person stops
            // once they finished speaking: on a busy machine its end can still be on its way.
            watch(
                dictation.seen,
                [&] {
                    return dictation.seen.failed || faultWentOut(dictation.record)
                        || heardWhole(dictation.record, pcm);
                },
                5s);
            if (!dictation.seen.failed && !faultWentOut(dictation.record)) {
                pressShortcut();
                dictation.stopped = true;
                if (afterStop)
                    afterStop();
            }
        }
        watch(
            dictation.seen,
            [&] {
                const QString finalText = dictation.record < 0
                    ? QString()
                    : dictationRecord(dictation.record).value(QStringLiteral("finalText")).toString();
                return dictation.seen.failed || dictation.seen.noVoice || dictation.seen.done
                    || dictation.seen.fallbackHolds(finalText);
            },
            endStateBound);
        dictation.endedAfterMs = sincePress.elapsed();
        return dictation;
    }

    static QString finalTextOf(const Dictation& dictation)
    {
        return dictation.record < 0
            ? QString()
            : dictationRecord(dictation.record).value(QStringLiteral("finalText")).toString();
    }

    // A dictation without faults: the service's final text (whatever the recogniser made of
    // the phrase) reaches the target.
    void expectAWorkingDictation(const test::SpokenPhrase& phrase)
    {
        const QString before = target->text();
        const Dictation dictation = dictate(phrase.pcm);
        ASSERT_GE(dictation.record, 0) << "the service saw no dictation";
        const QString finalText = finalTextOf(dictation);
        EXPECT_FALSE(finalText.isEmpty()) << "the service sent no final text";
        EXPECT_TRUE(dictation.seen.done) << dictation.seen.describe();
        EXPECT_TRUE(DesktopApplicationHarness::waitFor(
            [&] {
                const QString now = target->text();
                return now.size() > before.size() && holdsAWordOf(now.mid(before.size()), finalText);
            },
            5s))
            << "the target holds: " << target->text().toStdString();
        EXPECT_TRUE(noConnectionLeft());
        // The ready screen renders again at every step of the dictation; the account it names
        // stayed the same, so assistive tools were not told of it again.
        if (announcements)
            EXPECT_EQ(announcements->count(applicationPid(), accountLabel), 0);
    }

    static inline QString missing;
    static inline QString startError;
    static inline QTemporaryDir* scratch = nullptr;
    static inline DesktopApplicationHarness* harness = nullptr;
    static inline test::EntryApplication* target = nullptr;
    static inline test::AccessibleNameChanges* announcements = nullptr;
    struct Phrases {
        test::SpokenPhrase longer;
        test::SpokenPhrase shorter;
        test::SpokenPhrase canary;
    };
    static inline Phrases phrases;
};

// With the service's answer to the start two seconds late, the application records from
// the shortcut press on and hands the service every frame it heard, the first spoken ones
// included, once the session is up.
TEST_F(DictationFaultsEndToEndTest, TheFirstWordsSurviveASlowHandshake)
{
    emulator().setFaults(QJsonObject { { QStringLiteral("handshakeDelayMs"), 2000 } });
    const QString before = target->text();
    const Dictation dictation = dictate(phrases.longer.pcm);
    ASSERT_GE(dictation.record, 0) << "the service saw no dictation";
    EXPECT_TRUE(dictation.seen.done) << dictation.seen.describe();
    // The speech began while the service had not answered yet: the application recorded
    // from the press on, not from the session's start.
    EXPECT_GE(dictation.recordingAfterMs, 0) << "the application never recorded";
    EXPECT_FALSE(dictation.serviceStartedBeforePlaying)
        << "the recording began only " << dictation.recordingAfterMs << " ms after the press";
    // Timed from the press: the look at the desktop before it is the test's own time.
    EXPECT_LT(
        dictation.endedAfterMs, (test::VirtualMicrophone::duration(phrases.longer.pcm) + 2s + 15s).count());

    QFile received(dictationRecord(dictation.record).value(QStringLiteral("pcm")).toString());
    ASSERT_TRUE(received.open(QIODevice::ReadOnly)) << received.fileName().toStdString();
    const auto comparison = test::PcmComparison::compare(phrases.longer.pcm, received.readAll());
    EXPECT_TRUE(comparison.complete()) << comparison.describe().toStdString();

    // Which words the recogniser makes of it varies with the sound server's load; that the
    // audio arrived whole is shown above, that its text lands in the target here.
    const QString finalText = finalTextOf(dictation);
    ASSERT_FALSE(finalText.isEmpty()) << "the service sent no final text";
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return holdsAWordOf(target->text().mid(before.size()), finalText); }, 5s))
        << "the target holds: " << target->text().toStdString() << " (before: " << before.toStdString()
        << ")";
    EXPECT_TRUE(noConnectionLeft());
}

// The service closes the connection, or sends a message that is no JSON, in place of each
// message of a dictation in turn. Each dictation ends failed on the HUD (or, where its text
// had arrived, with the text held in the result-fallback window), within its bound, writes
// nothing into the target, leaves no socket open, and the next dictation works.
TEST_F(DictationFaultsEndToEndTest, EveryFaultEndsInADefinedStateAndTheNextDictationWorks)
{
    // The service's text is scripted: what a recogniser makes of the phrase on a busy machine
    // is not the point here, and a first second it could not read would leave the partial
    // out and shift the indexes below.
    const QJsonObject scripted { { QStringLiteral("transcript"), phrases.shorter.text } };
    // A clean dictation first: how many messages the service sends in the application's
    // mode names the indexes to break.
    emulator().setFaults(scripted);
    expectAWorkingDictation(phrases.shorter);
    ASSERT_FALSE(HasFailure());
    const QStringList clean = sentBy(emulator().dictations().size() - 1);
    ASSERT_GE(clean.size(), 4) << clean.join(u',').toStdString();

    for (const char* fault : { "closeAtMessage", "malformedAtMessage" }) {
        for (int index = 0; index < clean.size(); ++index) {
            SCOPED_TRACE(std::string(fault) + " " + std::to_string(index) + " ("
                + clean.at(index).toStdString() + ")");
            QJsonObject faults = scripted;
            faults.insert(QLatin1String(fault), index);
            emulator().setFaults(faults);
            const QString before = target->text();
            const Dictation dictation = dictate(phrases.shorter.pcm);
            ASSERT_GE(dictation.record, 0) << "the service saw no dictation";
            const QStringList sent = sentBy(dictation.record);
            EXPECT_EQ(sent.size(), index + 1) << sent.join(u',').toStdString();
            const QString finalText = finalTextOf(dictation);
            EXPECT_TRUE(dictation.seen.failed || dictation.seen.fallbackHolds(finalText))
                << dictation.seen.describe();
            EXPECT_FALSE(dictation.seen.done) << dictation.seen.describe();
            EXPECT_EQ(target->text(), before);
            EXPECT_TRUE(noConnectionLeft()) << QJsonDocument(emulator().status()).toJson().toStdString();
            if (dictation.seen.fallback)
                EXPECT_TRUE(pressAccessibleButtonOfApplication(fallbackCloseButtons));

            emulator().setFaults(scripted);
            ASSERT_TRUE(target->activate());
            expectAWorkingDictation(phrases.shorter);
            if (HasFailure())
                return; // one broken dictation spoils the ones after it
        }
    }
}

// The person presses, says nothing and presses again (a quiet room, a muted microphone): the
// HUD says it heard no voice, as the product's own message for it, instead of the service's
// "Temporarily Unavailable"; nothing is written, no connection stays open, and the next
// dictation works.
TEST_F(DictationFaultsEndToEndTest, SilenceEndsOnTheNoVoiceMessage)
{
    const QString before = target->text();
    const QByteArray silence(2 * 16000 * 2, '\0'); // two seconds
    const Dictation dictation = dictate(silence);
    EXPECT_TRUE(dictation.stopped);
    EXPECT_TRUE(dictation.seen.noVoice) << dictation.seen.describe();
    EXPECT_FALSE(dictation.seen.failed) << dictation.seen.describe();
    EXPECT_FALSE(dictation.seen.done) << dictation.seen.describe();
    EXPECT_EQ(target->text(), before);
    EXPECT_TRUE(noConnectionLeft()) << QJsonDocument(emulator().status()).toJson().toStdString();
    if (dictation.record >= 0)
        EXPECT_FALSE(sentBy(dictation.record).contains(QStringLiteral("session.failed")))
            << "the service was asked for an answer it could only fail";

    expectAWorkingDictation(phrases.shorter);
}

// The person stops the dictation and moves to another application before the service's
// final text arrives: the text waits in the result-fallback window, and neither the other
// application nor the original target receives anything.
TEST_F(DictationFaultsEndToEndTest, AFinalTextAfterTheFocusMovedWaitsInTheFallbackWindow)
{
    test::EntryApplication other(QStringLiteral("Another application"));
    ASSERT_TRUE(other.start()) << other.error().toStdString();
    ASSERT_TRUE(target->activate());
    emulator().setFaults(QJsonObject { { QStringLiteral("finalDelayMs"), 3000 } });
    const QString before = target->text();

    bool moved = false;
    const Dictation dictation = dictate(phrases.shorter.pcm, [&] { moved = other.activate(); });
    ASSERT_TRUE(dictation.stopped) << dictation.seen.describe();
    ASSERT_TRUE(moved) << "the focus did not move to the other application";
    ASSERT_GE(dictation.record, 0);
    const QString finalText = finalTextOf(dictation);
    ASSERT_FALSE(finalText.isEmpty()) << "the service sent no final text";
    EXPECT_TRUE(dictation.seen.fallbackHolds(finalText)) << dictation.seen.describe();
    EXPECT_FALSE(dictation.seen.done) << dictation.seen.describe();
    EXPECT_EQ(other.text(), QString());
    EXPECT_EQ(target->text(), before);
    EXPECT_TRUE(noConnectionLeft());

    // Closing the window gives the text up, and the application dictates again.
    EXPECT_TRUE(pressAccessibleButtonOfApplication(fallbackCloseButtons));
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            Seen now;
            look(now);
            return !now.fallback;
        },
        5s));
    EXPECT_EQ(other.finish(), QString()) << "the other application received text";
    ASSERT_TRUE(target->activate());
    expectAWorkingDictation(phrases.shorter);
}

// The words of a transcript that nothing under HOME held before: after a dictation of a
// phrase holding them and after the application quit (when it writes what it keeps), they
// are still in no file there, in any encoding a program would write them in.
TEST_F(DictationFaultsEndToEndTest, NoWordOfTheTranscriptIsKeptUnderHome)
{
    QStringList homes { harness->home() };
    if (QDir(QDir::homePath()).canonicalPath() != QDir(harness->home()).canonicalPath())
        homes.append(QDir::homePath());

    // The service answers with words no file under HOME holds by chance (recognition is not
    // the point here: what the recogniser hears varies with the load on the sound server).
    const QStringList canaries { QStringLiteral("quillomantic"), QStringLiteral("brazzlewick"),
        QStringLiteral("tamboriqueen") };
    for (const QString& canary : canaries) {
        for (const QString& home : homes)
            ASSERT_TRUE(test::filesHolding(home, canary).isEmpty()) << canary.toStdString() << " held before";
    }
    const QString scripted = canaries.join(u' ');
    emulator().setFaults(QJsonObject { { QStringLiteral("transcript"), scripted } });

    const Dictation dictation = dictate(phrases.canary.pcm);
    ASSERT_GE(dictation.record, 0);
    ASSERT_EQ(finalTextOf(dictation).toStdString(), scripted.toStdString());
    EXPECT_TRUE(dictation.seen.done) << dictation.seen.describe();

    // Quit while the HUD still shows the dictation's end: its pending dismissal must not stay
    // behind (the sanitizers report a frame left at exit, and quit() wants exit code 0).
    EXPECT_TRUE(harness->quit()) << harness->error().toStdString();
    for (const QString& canary : canaries) {
        for (const QString& home : homes) {
            const QStringList holders = test::filesHolding(home, canary);
            EXPECT_TRUE(holders.isEmpty())
                << "\"" << canary.toStdString() << "\" is in " << holders.join(u' ').toStdString();
        }
    }
}

} // namespace
} // namespace vantro
