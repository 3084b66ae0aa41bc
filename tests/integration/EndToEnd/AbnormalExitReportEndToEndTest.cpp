// After the application was killed (SIGKILL: nothing of its own ran), its next launch asks
// whether to send a report of the abnormal exit, and sends it only once the person agrees:
// the report the service receives names what happened in codes and carries no word of what
// the person dictated before the kill.
#include "AccessibleSnapshot.h"
#include "DesktopApplicationHarness.h"
#include "SpokenPhrase.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <csignal>
#include <iostream>

namespace vantro {
namespace {

using namespace std::chrono_literals;
using test::DesktopApplicationHarness;

// Every string of `value`, with the key it stands under.
void strings(const QJsonValue& value, const QString& key, QList<std::pair<QString, QString>>& out)
{
    if (value.isString()) {
        out.append({ key, value.toString() });
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray())
            strings(element, key, out);
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            strings(*it, it.key(), out);
    }
}

bool shows(qint64 pid, const QStringList& names)
{
    const QList<test::AccessibleNode> nodes = test::accessibleSnapshot(pid);
    return std::any_of(nodes.begin(), nodes.end(), [&](const test::AccessibleNode& node) {
        return std::any_of(names.begin(), names.end(),
            [&](const QString& name) { return node.name.contains(name) || node.text.contains(name); });
    });
}

TEST(AbnormalExitReportEndToEndTest, TheNextLaunchAsksAndSendsOnlyCodes)
{
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    for (const char* tool : { "paplay", "espeak-ng", "sox" }) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            GTEST_SKIP() << tool << " is not installed";
    }
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    QString error;
    const test::SpokenPhrase phrase
        = test::SpokenPhrase::render(QStringLiteral("one two three"), scratch.path(), &error);
    ASSERT_FALSE(phrase.pcm.isEmpty()) << error.toStdString();
    DesktopApplicationHarness* app = DesktopApplicationHarness::signedInAndReady(&error);
    ASSERT_NE(app, nullptr) << error.toStdString();

    // A dictation of words no report may hold, just before the kill.
    const QStringList canaries { QStringLiteral("vexillomantic"), QStringLiteral("snorkelwhistle") };
    app->emulator().setFaults(QJsonObject { { QStringLiteral("transcript"), canaries.join(u' ') } });
    const qsizetype transcriptsBefore = app->transcripts().size();
    ASSERT_TRUE(app->dictate(phrase)) << app->error().toStdString();
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] { return app->transcripts().size() > transcriptsBefore; }, 20s))
        << "the service sent no transcript";
    app->emulator().setFaults({});

    ::kill(static_cast<pid_t>(app->application().processId()), SIGKILL);
    ASSERT_TRUE(app->application().waitForFinished(5000));
    ASSERT_TRUE(app->launch()) << app->error().toStdString();
    const qint64 pid = app->application().processId();
    // Whatever happens below, later cases get an application that ended normally (the next
    // launch then asks nothing).
    struct QuitAtEnd {
        DesktopApplicationHarness* app;
        qint64 pid;
        ~QuitAtEnd()
        {
            test::pressAccessibleButton(pid, { QStringLiteral("暂不发送"), QStringLiteral("Not Now") });
            app->quit();
        }
    } quitAtEnd { app, pid };

    // Nothing leaves before the person agrees.
    const QStringList send { QStringLiteral("发送问题"), QStringLiteral("Send Issue") };
    ASSERT_TRUE(DesktopApplicationHarness::waitFor(
        [&] {
            return shows(pid, { QStringLiteral("上次意外退出"), QStringLiteral("quit unexpectedly") });
        },
        20s))
        << "the relaunched application did not ask about the abnormal exit";
    DesktopApplicationHarness::screenshot(QStringLiteral("abnormal-exit-consent"));
    EXPECT_EQ(app->serviceCount(QStringLiteral("POST /v1/diagnostic-reports 201")), 0);
    ASSERT_TRUE(test::pressAccessibleButton(pid, send));
    const bool arrived = app->serviceSaw(QStringLiteral("POST /v1/diagnostic-reports 201"), 20s);
    DesktopApplicationHarness::screenshot(QStringLiteral("abnormal-exit-after-send"));
    ASSERT_TRUE(arrived) << "no report arrived";

    const QJsonObject record
        = app->emulator().status().value(QStringLiteral("diagnosticReports")).toArray().last().toObject();
    QFile file(record.value(QStringLiteral("path")).toString());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray bytes = file.readAll();
    for (const QString& canary : canaries)
        EXPECT_FALSE(bytes.contains(canary.toUtf8())) << canary.toStdString() << " is in the report";

    const QJsonObject report = QJsonDocument::fromJson(bytes).object();
    const QJsonObject incident = report.value(QStringLiteral("incident")).toObject();
    EXPECT_EQ(incident.value(QStringLiteral("code")).toString(), QStringLiteral("ABNORMAL_EXIT"));
    // Codes, identifiers, instants and versions: no text of anyone's. The one free text is
    // the operating system's name.
    static const QRegularExpression code(QStringLiteral("^[A-Za-z0-9_.:+\\-]*$"));
    QList<std::pair<QString, QString>> texts;
    strings(report, {}, texts);
    ASSERT_FALSE(texts.isEmpty());
    for (const auto& [key, text] : texts) {
        if (key == u"macOSVersion")
            continue;
        EXPECT_TRUE(code.match(text).hasMatch()) << key.toStdString() << ": " << text.toStdString();
    }

    // The person is told the number the service gave the report.
    const QString number = record.value(QStringLiteral("diagnosticNumber")).toString();
    EXPECT_TRUE(DesktopApplicationHarness::waitFor([&] { return shows(pid, { number }); }, 10s))
        << "the application did not show the report's number " << number.toStdString();
    DesktopApplicationHarness::screenshot(QStringLiteral("abnormal-exit-sent"));
    EXPECT_TRUE(test::pressAccessibleButton(pid, { QStringLiteral("完成"), QStringLiteral("Done") }));
    if (::testing::Test::HasFailure())
        std::cerr << bytes.toStdString() << "\n";
}

} // namespace
} // namespace vantro
