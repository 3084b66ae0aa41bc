// Measures the path from a dictation's final text to the text in the target: runs
// dictations through the real application against the local service (its transcript
// scripted, so recognition plays no part) into a GTK entry (yad) and a Qt line edit
// (paste_target_window), and prints p50/p95/p99 of each step's offset from the final text.
//
// A development tool, not a test: it asserts only that it could measure. The application
// under test must be a build with the test-only hooks (VANTRO_TESTING), which writes each
// insertion's step offsets to the file named by VANTRO_TESTING_LATENCY_FILE.
// LATENCY_PROBE_DICTATIONS sets how many dictations go to each target (50).
#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"
#include "EntryApplication.h"
#include "SpokenPhrase.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace std::chrono_literals;

namespace vantro {
namespace {

using test::DesktopApplicationHarness;

// Whether the application shows its dictation HUD (any of its states' titles) on the
// accessibility bus.
bool showsTheHud(qint64 pid)
{
    static const QStringList titles { QStringLiteral("Connecting"), QStringLiteral("正在连接"),
        QStringLiteral("Listening"), QStringLiteral("正在聆听"), QStringLiteral("Formatting"),
        QStringLiteral("正在整理"), QStringLiteral("Writing"), QStringLiteral("正在写入"),
        QStringLiteral("Done"), QStringLiteral("已完成"), QStringLiteral("Action Required"),
        QStringLiteral("需要处理"), QStringLiteral("Setup Required"), QStringLiteral("需要设置"),
        QStringLiteral("Temporarily Unavailable"), QStringLiteral("暂时不可用") };
    const QList<test::AccessibleNode> nodes = test::accessibleSnapshot(pid);
    return std::any_of(nodes.begin(), nodes.end(),
        [](const test::AccessibleNode& node) { return titles.contains(node.name); });
}

const char* const stepNames[] = { "textPrepared", "targetChecked", "clipboardSet", "keystrokePosted",
    "textFetched", "clipboardRestored" };

QByteArray xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    process.waitForFinished(10000);
    return process.readAllStandardOutput().trimmed();
}

// paste_target_window --entry: a Qt window with one line edit, on the accessibility bus.
class QtEntry {
public:
    ~QtEntry()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    bool start()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(PASTE_TARGET_WINDOW), { QStringLiteral("--entry") });
        if (!m_process.waitForStarted(5000))
            return false;
        return DesktopApplicationHarness::waitFor(
            [&] {
                m_window = xdotool({ QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(m_process.processId()) })
                               .split('\n')
                               .value(0);
                return !m_window.isEmpty();
            },
            10s);
    }
    bool activate() { return DesktopApplicationHarness::activate(m_window); }

private:
    QProcess m_process;
    QByteArray m_window;
};

QList<QJsonObject> readLines(const QString& path)
{
    QFile file(path);
    QList<QJsonObject> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.trimmed().isEmpty())
            lines.append(QJsonDocument::fromJson(line).object());
    }
    return lines;
}

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    // Nearest rank.
    const auto rank = static_cast<std::size_t>(std::max(1.0, std::ceil(p / 100.0 * double(values.size()))));
    return values[std::min(rank, values.size()) - 1];
}

void printTable(const QString& target, const QList<QJsonObject>& lines)
{
    int inserted = 0;
    for (const QJsonObject& line : lines)
        inserted += line.value(QStringLiteral("inserted")).toBool() ? 1 : 0;
    std::printf("\n%s: %d dictations, %d inserted (ms from the final text)\n", qPrintable(target),
        int(lines.size()), inserted);
    std::printf("  %-18s %8s %8s %8s %6s\n", "step", "p50", "p95", "p99", "n");
    for (const char* step : stepNames) {
        std::vector<double> values;
        for (const QJsonObject& line : lines) {
            const QJsonValue value = line.value(QLatin1String(step));
            if (value.isDouble())
                values.push_back(value.toDouble() / 1000.0);
        }
        if (values.empty()) {
            std::printf("  %-18s %8s %8s %8s %6d\n", step, "-", "-", "-", 0);
            continue;
        }
        std::printf("  %-18s %8.1f %8.1f %8.1f %6d\n", step, percentile(values, 50), percentile(values, 95),
            percentile(values, 99), int(values.size()));
    }
    std::fflush(stdout);
}

TEST(DictationLatencyProbe, MeasuresTheStepsFromTheFinalTextToTheTarget)
{
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    const int count = qEnvironmentVariableIntValue("LATENCY_PROBE_DICTATIONS") > 0
        ? qEnvironmentVariableIntValue("LATENCY_PROBE_DICTATIONS")
        : 50;
    QTemporaryDir scratch(QDir(qEnvironmentVariable("VANTRO_TEST_SCRATCH", QDir::tempPath()))
                              .filePath(QStringLiteral("latency-XXXXXX")));
    const QString latencyFile = scratch.filePath(QStringLiteral("latency.jsonl"));
    // The application inherits the environment of this process.
    qputenv("VANTRO_TESTING_LATENCY_FILE", latencyFile.toUtf8());

    QString error;
    const test::SpokenPhrase phrase
        = test::SpokenPhrase::render(QStringLiteral("good morning everybody"), scratch.path(), &error);
    ASSERT_FALSE(phrase.pcm.isEmpty()) << error.toStdString();
    DesktopApplicationHarness* app = DesktopApplicationHarness::signedInAndReady(&error);
    ASSERT_NE(app, nullptr) << error.toStdString();
    app->emulator().setFaults(
        QJsonObject { { QStringLiteral("transcript"), QStringLiteral("latency probe") } });

    test::EntryApplication gtk(QStringLiteral("Latency probe GTK"));
    ASSERT_TRUE(gtk.start(30s)) << gtk.error().toStdString();
    QtEntry qt;
    ASSERT_TRUE(qt.start()) << "paste_target_window did not show its window";

    const auto run = [&](const QString& name, const std::function<bool()>& activate) {
        const qsizetype first = readLines(latencyFile).size();
        for (int i = 0; i < count; ++i) {
            if (!activate()) {
                ADD_FAILURE() << name.toStdString() << ": the target did not take the focus";
                return readLines(latencyFile).mid(first); // what was measured so far
            }
            const qsizetype before = readLines(latencyFile).size();
            if (!app->dictate(phrase)) {
                ADD_FAILURE() << name.toStdString() << ": " << app->error().toStdString();
                return readLines(latencyFile).mid(first); // what was measured so far
            }
            if (!DesktopApplicationHarness::waitFor(
                    [&] { return readLines(latencyFile).size() > before; }, 15s)) {
                ADD_FAILURE() << name.toStdString() << ": dictation " << i << " reached no insertion";
                return readLines(latencyFile).mid(first); // what was measured so far
            }
            // The HUD shows the outcome a moment; the next press waits until it is gone.
            if (!DesktopApplicationHarness::waitFor(
                    [&] { return !showsTheHud(app->application().processId()); }, 10s)) {
                ADD_FAILURE() << name.toStdString() << ": the HUD stayed after dictation " << i;
                return readLines(latencyFile).mid(first); // what was measured so far
            }
            std::fprintf(stderr, "%s %d/%d\n", qPrintable(name), i + 1, count);
        }
        return readLines(latencyFile).mid(first);
    };
    const QList<QJsonObject> gtkLines = run(QStringLiteral("GTK (yad)"), [&] { return gtk.activate(); });
    const QList<QJsonObject> qtLines
        = run(QStringLiteral("Qt (paste_target_window)"), [&] { return qt.activate(); });
    printTable(QStringLiteral("GTK entry (yad)"), gtkLines);
    printTable(QStringLiteral("Qt line edit (paste_target_window)"), qtLines);
    EXPECT_EQ(gtkLines.size(), count);
    EXPECT_EQ(qtLines.size(), count);
}

} // namespace
} // namespace vantro
