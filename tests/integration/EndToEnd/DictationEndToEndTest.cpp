// One dictation from end to end, as a person does it: a GTK editor (mousepad) holds some text
// with the cursor after it, the user's clipboard holds text, HTML and an image, the dictionary
// has one entry; Ctrl+Alt+Space, a phrase spoken into the microphone (espeak-ng played into
// the virtual sink whose monitor is the default source), Ctrl+Alt+Space again. The editor
// then holds its text followed by exactly the service's transcript with the dictionary
// applied, and the clipboard offers the user's own bytes again.
#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"
#include "SpokenPhrase.h"

#include "Dictionary/DictionaryMarkdownCodec.h"
#include "Dictionary/DictionaryStore.h"
#include "support/ChildProgram.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;

// Through the audio server the recogniser hears counted numbers far more reliably than
// other speech (a sentence often comes out as different words from run to run).
const QString phraseText = QStringLiteral("one two three four five");
// The dictionary's one entry: a word of the phrase the recogniser hears, written as a digit.
const VantroDictionaryEntry entry { QStringLiteral("three"), QStringLiteral("3"), true };
const QByteArray existingText = QByteArrayLiteral("Notes from the meeting: ");

using test::ChildProgram;

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class DictationEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        for (const char* tool : { "mousepad", "paplay", "espeak-ng", "sox" }) {
            if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
                GTEST_SKIP() << tool << " is not installed";
        }
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("PASTE_TARGET_WINDOW"));
        ASSERT_TRUE(scratch.isValid());
    }

    void TearDown() override
    {
        if (HasFailure() && app)
            app->reportFailure(
                QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }

    // The dictionary file as the dictionary editor's Save writes it.
    void writeDictionary()
    {
        const QString path
            = DictionaryStore::productionFileURL(app->home() + QStringLiteral("/.local/share")).toLocalFile();
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QSaveFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(DictionaryMarkdownCodec().encode({ entry }));
        ASSERT_TRUE(file.commit());
    }

    QTemporaryDir scratch { QDir(qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath()))
                                .filePath(QStringLiteral("dictation-XXXXXX")) };
    DesktopApplicationHarness* app = nullptr;
};

TEST_F(DictationEndToEndTest, TheTranscriptLandsAtTheCursorOfAGtkEditorAndTheClipboardComesBack)
{
    QString error;
    const test::SpokenPhrase phrase = test::SpokenPhrase::render(phraseText, scratch.path(), &error);
    ASSERT_FALSE(phrase.pcm.isEmpty()) << error.toStdString();

    app = DesktopApplicationHarness::signedInAndReady(&error);
    ASSERT_NE(app, nullptr) << error.toStdString();
    // The application reads its dictionary for the first dictation after it starts.
    writeDictionary();
    ASSERT_TRUE(app->restart()) << app->error().toStdString();

    // The user's clipboard: plain text, HTML and a PNG, held by a program of its own.
    ChildProgram holder(qEnvironmentVariable("PASTE_TARGET_WINDOW"), { QStringLiteral("--hold-clipboard") });
    ASSERT_TRUE(holder.waitForLine(QStringLiteral("READY")));
    const QMap<QString, QByteArray> original = test::printedFormats(holder.lines);
    ASSERT_TRUE(
        original.contains(QStringLiteral("text/plain")) && original.contains(QStringLiteral("text/html")));

    // The editor, with the cursor after its text.
    const QString notePath = scratch.filePath(QStringLiteral("meeting-notes.txt"));
    {
        QFile note(notePath);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(existingText);
    }
    ChildProgram editor(QStringLiteral("mousepad"),
        { QStringLiteral("--disable-server"), QStringLiteral("--line=-1"), QStringLiteral("--column=-1"),
            notePath });
    QByteArray editorWindow;
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            const QList<QByteArray> windows
                = DesktopApplicationHarness::windowsNamed(QStringLiteral("meeting-notes"));
            editorWindow = windows.value(0);
            return !editorWindow.isEmpty();
        },
        15s))
        << "mousepad did not show its window";
    ASSERT_TRUE(DesktopApplicationHarness::activate(editorWindow));
    // The editor on the accessibility bus: its text area focused, holding the note, the caret
    // after it (where the application finds the target of the paste).
    const auto editorText = [&]() -> std::optional<test::AccessibleNode> {
        for (const test::AccessibleNode& node : test::accessibleSnapshot(editor.pid())) {
            if (node.role == u"text" && node.focused)
                return node;
        }
        return std::nullopt;
    };
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            const std::optional<test::AccessibleNode> text = editorText();
            return text && text->text.toUtf8() == existingText && text->caret == text->text.size();
        },
        15s))
        << "the editor's focused text with the caret after the note did not show on the accessibility bus";

    // What the service hears is kept, to tell a misheard phrase from a mangled recording.
    const QString heard = scratch.filePath(QStringLiteral("heard.raw"));
    app->emulator().setFaults(QJsonObject { { QStringLiteral("recordPcm"), heard } });
    const int transcriptsBefore = app->transcripts().size();
    ASSERT_TRUE(app->dictate(phrase)) << app->error().toStdString();

    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return app->transcripts().size() > transcriptsBefore; }, 20s))
        << "the service sent no transcript";
    const QString transcript = app->transcripts().last();
    EXPECT_TRUE(phrase.sharesAWordWith(transcript))
        << transcript.toStdString() << " (the service heard " << readFile(heard).size() / 32
        << " ms of audio for " << phrase.pcm.size() / 32 << " ms of speech)";
    ASSERT_TRUE(transcript.contains(entry.wrong))
        << "the recogniser did not hear \"" << entry.wrong.toStdString()
        << "\": " << transcript.toStdString();
    const QString expected = QString(transcript).replace(entry.wrong, entry.correct);

    // What the editor holds once the paste arrived, and then as it saves it.
    const QByteArray wanted = existingText + expected.toUtf8();
    QString shown;
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            const std::optional<test::AccessibleNode> text = editorText();
            shown = text ? text->text : QString();
            return shown.toUtf8() == wanted;
        },
        8s));
    ASSERT_EQ(shown.toStdString(), QString::fromUtf8(wanted).toStdString());
    ASSERT_TRUE(DesktopApplicationHarness::activate(editorWindow));
    app->pressKeys(QStringLiteral("ctrl+s"));
    QByteArray saved;
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            saved = readFile(notePath);
            return saved == wanted;
        },
        8s))
        << "the editor did not save what it shows";
    ASSERT_EQ(QString::fromUtf8(saved).toStdString(), QString::fromUtf8(wanted).toStdString());

    // The paste went through the clipboard: 0.8 s after it, the user's own bytes are back.
    QMap<QString, QByteArray> restored;
    EXPECT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            ChildProgram dump(
                qEnvironmentVariable("PASTE_TARGET_WINDOW"), { QStringLiteral("--dump-clipboard") });
            if (!dump.waitForLine(QStringLiteral("END"), 5s))
                return false;
            restored = test::printedFormats(dump.lines);
            return restored.value(QStringLiteral("text/plain"))
                == original.value(QStringLiteral("text/plain"))
                && restored.value(QStringLiteral("text/html")) == original.value(QStringLiteral("text/html"));
        },
        8s));
    for (const QString& type :
        { QStringLiteral("text/plain"), QStringLiteral("text/html"), QStringLiteral("image/png") }) {
        SCOPED_TRACE(type.toStdString());
        EXPECT_EQ(restored.value(type).toHex(), original.value(type).toHex());
    }

    // The paste's steps are in the application's log file, as words and codes only.
    const QByteArray log = readFile(app->home() + QStringLiteral("/.local/state/Vantro/Vantro.log"));
    EXPECT_TRUE(log.contains("channel=com.halvorane.Vantro.text-insertion level=info stage=event_delivery "
                             "event=paste_accepted"))
        << log.toStdString();
    for (const QString& word : phrase.words()) {
        if (word.size() >= 4) // shorter ones hide in other words ("none")
            EXPECT_FALSE(log.contains(word.toUtf8()))
                << "the log holds the dictated \"" << word.toStdString() << '"';
    }
}

} // namespace
} // namespace vantro
