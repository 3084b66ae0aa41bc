// Where log messages go: the product's channels into the log file, with time and build, and
// nothing into the terminal unless the output is verbose; Qt's own messages never into the file.
#include "Support/DiagnosticOutput.h"
#include "Support/FakeWallClock.h"
#include "Support/LogCategories.h"
#include "Support/LogLine.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace vantro {
namespace {

Q_LOGGING_CATEGORY(platformSample, "vantro.sample")
Q_LOGGING_CATEGORY(toolkitSample, "qt.sample")

// Standard error goes to a file while it lives; text() reads what was written.
class StandardErrorCapture {
public:
    explicit StandardErrorCapture(const QString& path)
        : m_path(path)
    {
        // A duplicate of the present stderr descriptor is saved before descriptor 2 is pointed at
        // the file, so restore() can put it back. Flushing first keeps text already buffered out
        // of the capture.
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        // O_TRUNC empties the file, so a capture that reuses the path starts without the text of
        // the last one. dup2 makes descriptor 2 a copy of this one, which is why this one can be
        // closed.
        const int file
            = ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(file, STDERR_FILENO);
        ::close(file);
    }
    ~StandardErrorCapture() { restore(); }

    QByteArray text()
    {
        // Ends the capture: the flush in restore() must push buffered output into the file before
        // it is read, and later stderr output goes to the old target again.
        restore();
        QFile file(m_path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    void restore()
    {
        // -1 marks a capture already undone, so the destructor does nothing after text() has run.
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    QString m_path;
    int m_saved = -1;
};

// One message of each kind the process writes: a product line through writeLogLine, a
// platform component's warning, a toolkit warning and a message of the default category.
void writeOneOfEach()
{
    writeLogLine(textInsertionLog(), LogLevel::notice,
        { { "stage", LogLiteral("event_delivery") }, { "event", LogLiteral("paste_accepted") } });
    // The message holds a line break, which the log file must show as a space so that one message
    // stays one line.
    qCWarning(platformSample, "the input stream ended, error %d\nsecond line", 3);
    qCWarning(toolkitSample, "a toolkit complaint about /home/someone/notes.txt");
    qInfo("vantro: launch done");
}

class DiagnosticOutputTest : public ::testing::Test {
protected:
    QByteArray logFile() const
    {
        // A file that does not exist reads as empty, which is how a test can tell that nothing was
        // logged.
        QFile file(directory.filePath(QStringLiteral("state/Vantro/Vantro.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void writeTo(DiagnosticOutput& output) const
    {
        // Nothing in the tests creates state/Vantro below the temporary directory; the code under
        // test has to do that before the first line can be stored.
        output.writeTo(LogFile(directory.filePath(QStringLiteral("state/Vantro/Vantro.log")), 4096),
            QStringLiteral("1.2.3"), QStringLiteral("45"), clock);
    }

    QTemporaryDir directory;
    std::shared_ptr<FakeWallClock> clock = std::make_shared<FakeWallClock>();
};

TEST_F(DiagnosticOutputTest, TheProductsLinesGoToTheLogFileAndTheTerminalHearsNothingUnlessVerbose)
{
    // A notice is written as level=info, and the clock, which no test sets, supplies the time
    // 2024-01-01T00:00:00Z in both lines.
    const QByteArray expectedFile
        = "2024-01-01T00:00:00Z app=1.2.3 build=45 channel=com.halvorane.Vantro.text-insertion level=info "
          "stage=event_delivery event=paste_accepted\n"
          "2024-01-01T00:00:00Z app=1.2.3 build=45 channel=vantro.sample level=warning "
          "the input stream ended, error 3 second line\n";
    for (const bool verbose : { false, true }) {
        SCOPED_TRACE(verbose ? "verbose" : "quiet");
        // Both passes use the same path, so the file goes first: the expected text holds the lines
        // of one pass.
        QFile::remove(directory.filePath(QStringLiteral("state/Vantro/Vantro.log")));
        StandardErrorCapture terminal(directory.filePath(QStringLiteral("stderr.txt")));
        {
            DiagnosticOutput output(verbose);
            writeTo(output);
            writeOneOfEach();
        }
        const QByteArray printed = terminal.text();
        EXPECT_EQ(logFile(), expectedFile) << "the toolkit's and the default category's messages stay out";
        if (!verbose) {
            EXPECT_EQ(printed, QByteArray());
        } else {
            for (const char* line :
                { "com.halvorane.Vantro.text-insertion: stage=event_delivery event=paste_accepted",
                    "vantro.sample: the input stream ended, error 3", "qt.sample: a toolkit complaint",
                    "vantro: launch done" })
                EXPECT_TRUE(printed.contains(line)) << line << " missing from:\n" << printed.toStdString();
        }
    }
}

TEST_F(DiagnosticOutputTest, BeforeTheFileIsKnownLinesAreDroppedAndTheFormerHandlerReturnsAfterwards)
{
    QtMessageHandler seen = nullptr;
    // Static, because a lambda converts to a plain function pointer just when it captures nothing,
    // and a static needs no capture.
    static int formerCalls = 0;
    const QtMessageHandler former
        = [](QtMsgType, const QMessageLogContext&, const QString&) { ++formerCalls; };
    const QtMessageHandler original = qInstallMessageHandler(former);
    {
        StandardErrorCapture terminal(directory.filePath(QStringLiteral("stderr.txt")));
        {
            DiagnosticOutput output(false);
            writeOneOfEach();
        }
        EXPECT_EQ(terminal.text(), QByteArray());
        // qInstallMessageHandler returns the handler it replaces, so seen is the one that was in
        // place after the DiagnosticOutput had been destroyed.
        seen = qInstallMessageHandler(former);
    }
    EXPECT_EQ(formerCalls, 0);
    EXPECT_EQ(seen, former);
    EXPECT_TRUE(logFile().isEmpty());
    qInfo("back to the former handler");
    EXPECT_EQ(formerCalls, 1);
    // Puts back the handler found at the start, so that the tests that follow do not log into this
    // counter.
    qInstallMessageHandler(original);
}

TEST(DiagnosticOutputSwitchTest, OnlyTheVerboseSwitchMakesTheOutputVerbose)
{
    struct Case {
        std::vector<const char*> arguments;
        bool verbose;
    };
    // Element 0 is the program's name and does not count, and the switch has to match in full,
    // which --verbosely does not.
    const Case cases[] = {
        { { "vantro" }, false }, { { "vantro", "--verbose" }, true },
        { { "vantro", "-platform", "xcb", "--verbose" }, true }, { { "vantro", "--verbosely" }, false },
        { { "--verbose" }, false }, // the program's own name
    };
    for (const Case& c : cases)
        EXPECT_EQ(DiagnosticOutput::verboseRequested(int(c.arguments.size()), c.arguments.data()), c.verbose)
            << c.arguments.back();
}

TEST(DiagnosticOutputSwitchTest, ProductChannelsAreNamedAfterTheProduct)
{
    for (const char* product :
        { "com.halvorane.Vantro.text-insertion", "com.halvorane.macos.dictionary", "vantro.audio.input" })
        EXPECT_TRUE(DiagnosticOutput::isProductChannel(product)) << product;
    // A bare vantro or com.halvorane is no product channel; the names that pass have a further
    // part after a dot.
    for (const char* other : { "default", "qt.qpa.xcb", "vantro", "com.halvorane" })
        EXPECT_FALSE(DiagnosticOutput::isProductChannel(other)) << other;
    EXPECT_FALSE(DiagnosticOutput::isProductChannel(nullptr));
}

} // namespace
} // namespace vantro
