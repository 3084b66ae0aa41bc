// What the clipboard holds once our selection is gone, as it is when the application quits:
// the user's own content (their copy put back after a paste, a copy from the result window)
// is still readable byte for byte, from the clipboard manager when one runs, otherwise from
// the clipboard keeper, which ends as soon as another program takes the clipboard. A paste's
// text is never kept, and a copy made by someone else is never replaced.
#include "ClipboardTestPrograms.h"

#include "Platform/Clipboard/ClipboardKeeperLaunch.h"
#include "Platform/Clipboard/SystemPasteboardWriter.h"
#include "Platform/Clipboard/X11ClipboardSelection.h"
#include "Platform/Clipboard/X11WindowProcess.h"
#include "Platform/Keyboard/XTestPasteCommandPoster.h"
#include "Services/FakeInsertionDiagnosticRecorder.h"
#include "Services/SystemPasteboardTransaction.h"
#include "Services/TransientPasteInserter.h"
#include "Support/SystemMonotonicClock.h"
#include "support/ChildProgram.h"
#include "support/EventLoop.h"
#include "support/ProcessStatus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <thread>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using test::ChildProgram;

// The user's copy as a program of its own serves it: text under two names, an image and a
// type of the program's own.
const ClipboardContents userCopy {
    { "UTF8_STRING", "UTF8_STRING", 8, "the user's own copy ✓"_ba },
    { "text/plain;charset=utf-8", "text/plain;charset=utf-8", 8, "the user's own copy ✓\n"_ba },
    { "image/png", "image/png", 8, QByteArray::fromHex("89504e470d0a1a0a0000000d49484452") },
    { "application/x-editor-state", "CARDINAL", 32, QByteArray::fromHex("01000000feffffff") },
};

// Too large for one request: the keeper hands it out incrementally.
ClipboardContents largeCopy()
{
    QByteArray image(700 * 1024, '\0');
    for (qsizetype i = 0; i < image.size(); ++i)
        image[i] = static_cast<char>((i * 31) ^ (i >> 8));
    return { { "image/bmp", "image/bmp", 8, image }, { "UTF8_STRING", "UTF8_STRING", 8, "a picture"_ba } };
}

struct Xcb {
    Xcb()
        : c(xcb_connect(nullptr, nullptr))
    {
    }
    ~Xcb() { xcb_disconnect(c); }
    xcb_connection_t* c;
};

// The open files of process `pid` that are also the standard output or error of this one.
QStringList sharedOutputs(qint32 pid)
{
    const auto identity = [](const QString& path) -> std::optional<std::pair<dev_t, ino_t>> {
        struct stat file { };
        if (::stat(QFile::encodeName(path).constData(), &file) != 0)
            return std::nullopt;
        return std::pair { file.st_dev, file.st_ino };
    };
    QStringList shared;
    for (const char* own : { "/proc/self/fd/1", "/proc/self/fd/2" }) {
        const auto ours = identity(QString::fromLatin1(own));
        for (const QString& entry :
            QDir(u"/proc/%1/fd"_s.arg(pid)).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const QString path = u"/proc/%1/fd/%2"_s.arg(pid).arg(entry);
            if (ours && identity(path) == ours)
                shared << path + u" -> "_s + QFileInfo(path).symLinkTarget();
        }
    }
    return shared;
}

// Reaps the child `pid` once it has ended; false when it still runs after `bound`.
bool childEnded(qint32 pid, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    do {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return true;
        test::runFor(20ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
}

// The production pieces, the keeper included, around one selection.
struct Application {
    std::shared_ptr<X11ClipboardSelection> selection
        = std::make_shared<X11ClipboardSelection>(test::clipboardKeeper());
    std::shared_ptr<FakeInsertionDiagnosticRecorder> diagnostics
        = std::make_shared<FakeInsertionDiagnosticRecorder>();
    std::unique_ptr<TransientPasteInserter> inserter = std::make_unique<TransientPasteInserter>(
        std::make_shared<SystemPasteboardTransaction>(selection), std::make_shared<XTestPasteCommandPoster>(),
        std::make_shared<SystemMonotonicClock>(), diagnostics);
    std::unique_ptr<SystemPasteboardWriter> writer = std::make_unique<SystemPasteboardWriter>(selection);

    // Ends as the application does: the inserter (putting a pending snapshot back) before
    // the selection.
    void quit()
    {
        inserter.reset();
        writer.reset();
        selection.reset();
    }
};

enum class Ending { keptByTheKeeper, keptByTheManager, empty };

struct QuitCase {
    std::string name;
    bool manager;
    // Leaves the application owning the clipboard; what must be readable afterwards.
    std::function<ClipboardContents(Application&)> arrange;
    Ending ending;
    friend void PrintTo(const QuitCase& c, std::ostream* os) { *os << c.name; }
};

// Another client reads exactly `expected` from us, once our taking has reached the server.
void expectServedByUs(const ClipboardContents& expected)
{
    EXPECT_TRUE(test::clipboardOwnedByUs());
    EXPECT_EQ(test::clipboardNow(), std::optional(expected));
}

// A paste into a line edit while a program of its own holds the user's copy; that program
// keeps running, but the copy now lives only in our selection.
ClipboardContents afterAPaste(Application& app, const QStringList& targetArguments)
{
    ChildProgram owner(test::clipboardOwner(), test::ownerArguments(userCopy));
    EXPECT_TRUE(owner.waitForLine(u"READY"_s));
    ChildProgram target(test::pasteTargetWindow(), QStringList { u"--entry"_s } + targetArguments);
    EXPECT_TRUE(target.waitForLine(u"FOCUSED"_s));
    QCoro::Task<bool> inserting = app.inserter->insert(u"dictated"_s, target.pid());
    if (targetArguments.contains(u"--never-paste"_s)) {
        // Quit while the paste waits for the target.
        EXPECT_TRUE(target.waitForLine(u"PASTE-KEY"_s));
    } else {
        EXPECT_TRUE(test::runUntilFinished(std::move(inserting), 10s));
        EXPECT_TRUE(target.waitForLine(test::textLine(u"dictated"_s)));
        expectServedByUs(userCopy);
    }
    EXPECT_TRUE(owner.waitForLine(u"LOST"_s));
    return userCopy;
}

class ClipboardAtQuitTest : public testing::TestWithParam<QuitCase> {
protected:
    void SetUp() override
    {
        for (const QString& program :
            { test::pasteTargetWindow(), test::clipboardOwner(), test::clipboardKeeper() })
            ASSERT_FALSE(program.isEmpty());
    }
};

TEST_P(ClipboardAtQuitTest, TheUserContentOutlivesTheApplicationAndAPasteNeverDoes)
{
    const QuitCase& c = GetParam();
    std::unique_ptr<ChildProgram> manager;
    if (c.manager) {
        manager = std::make_unique<ChildProgram>(test::clipboardOwner(), QStringList { u"--manager"_s });
        ASSERT_TRUE(manager->waitForLine(u"READY"_s));
    }
    Application app;
    const ClipboardContents expected = c.arrange(app);
    ASSERT_FALSE(HasFailure());
    const qint32 ourselves = static_cast<qint32>(::getpid());

    app.quit();

    const std::optional<qint32> keeper = test::clipboardOwnerProcess();
    switch (c.ending) {
    case Ending::empty:
        EXPECT_EQ(keeper, std::nullopt);
        EXPECT_EQ(test::clipboardNow(), std::optional(ClipboardContents {}));
        return;
    case Ending::keptByTheManager:
        EXPECT_TRUE(manager->waitForLine(u"SAVED %1"_s.arg(expected.size())));
        EXPECT_EQ(keeper, std::optional(static_cast<qint32>(manager->pid())));
        EXPECT_EQ(test::clipboardNow(), std::optional(expected));
        return;
    case Ending::keptByTheKeeper:
        break;
    }
    ASSERT_TRUE(keeper);
    ASSERT_NE(*keeper, ourselves);
    // A process group of its own (nothing aimed at the application's group reaches it), in the
    // application's session (a session of its own is a scheduling group of its own, which a
    // loaded machine left without the processor).
    EXPECT_EQ(::getpgid(*keeper), *keeper);
    EXPECT_EQ(::getsid(*keeper), ::getsid(0));
    EXPECT_EQ(test::processCommand(*keeper), QFileInfo(test::clipboardKeeper()).fileName().left(15).toUtf8());
    // It outlives the application, so it holds none of the application's output open: a
    // pipeline or a launcher reading that output sees its end when the application ends.
    const QStringList shared = sharedOutputs(*keeper);
    EXPECT_TRUE(shared.isEmpty()) << shared.join(u", "_s).toStdString();
    EXPECT_EQ(test::clipboardNow(), std::optional(expected));
    // Read again: it goes on serving, the same bytes each time.
    EXPECT_EQ(test::clipboardNow(), std::optional(expected));

    // Someone copies: the keeper gives way and ends.
    ChildProgram copier(test::clipboardOwner(), test::ownerArguments(plainTextTargets(u"a new copy"_s)));
    ASSERT_TRUE(copier.waitForLine(u"READY"_s));
    EXPECT_TRUE(childEnded(*keeper, 5s)) << "the keeper still runs after another program took the clipboard";
    EXPECT_EQ(test::clipboardNow(), std::optional(plainTextTargets(u"a new copy"_s)));
}

const std::function<ClipboardContents(Application&)> pasted
    = [](Application& app) { return afterAPaste(app, {}); };
const std::function<ClipboardContents(Application&)> quitMidPaste
    = [](Application& app) { return afterAPaste(app, { u"--never-paste"_s }); };
const std::function<ClipboardContents(Application&)> copiedFromTheResultWindow = [](Application& app) {
    app.writer->writePlainText(u"kept from the result window ✓"_s);
    expectServedByUs(plainTextTargets(u"kept from the result window ✓"_s));
    return plainTextTargets(u"kept from the result window ✓"_s);
};
const std::function<ClipboardContents(Application&)> largeContent = [](Application& app) {
    EXPECT_TRUE(app.selection->own(largeCopy()));
    expectServedByUs(largeCopy());
    return largeCopy();
};
const std::function<ClipboardContents(Application&)> transientText = [](Application& app) {
    EXPECT_TRUE(app.selection->own(
        plainTextTargets(u"a paste's text"_s), ClipboardDelivery { { "UTF8_STRING" }, { 1 } }));
    expectServedByUs(plainTextTargets(u"a paste's text"_s));
    return ClipboardContents {};
};

INSTANTIATE_TEST_SUITE_P(Endings, ClipboardAtQuitTest,
    testing::Values(QuitCase { "AfterAPasteNoManager", false, pasted, Ending::keptByTheKeeper },
        QuitCase { "AfterAPasteWithAManager", true, pasted, Ending::keptByTheManager },
        QuitCase { "MidPasteNoManager", false, quitMidPaste, Ending::keptByTheKeeper },
        QuitCase { "MidPasteWithAManager", true, quitMidPaste, Ending::keptByTheManager },
        QuitCase { "ResultWindowCopyNoManager", false, copiedFromTheResultWindow, Ending::keptByTheKeeper },
        QuitCase {
            "ResultWindowCopyWithAManager", true, copiedFromTheResultWindow, Ending::keptByTheManager },
        QuitCase { "LargeContentNoManager", false, largeContent, Ending::keptByTheKeeper },
        QuitCase { "PastesTextIsNeverKept", false, transientText, Ending::empty }),
    [](const testing::TestParamInfo<QuitCase>& info) { return info.param.name; });

// The keeper takes the clipboard only from the window it was handed it by: a copy made in
// between stays, and the keeper gives up at once.
TEST(ClipboardKeeperTest, ACopyMadeInBetweenIsNeverReplaced)
{
    ASSERT_FALSE(test::clipboardKeeper().isEmpty());
    ChildProgram owner(test::clipboardOwner(), test::ownerArguments(userCopy));
    ASSERT_TRUE(owner.waitForLine(u"READY"_s));
    Xcb x;
    const xcb_window_t elsewhere = xcb_generate_id(x.c);
    EXPECT_FALSE(launchClipboardKeeper(test::clipboardKeeper(), elsewhere, plainTextTargets(u"stale"_s), 3s));
    EXPECT_EQ(test::clipboardNow(), std::optional(userCopy));
    EXPECT_FALSE(owner.lines.contains(u"LOST"_s));
}

} // namespace
} // namespace vantro
