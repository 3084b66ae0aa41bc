/*
 * Judges the running application from outside, by the accessible tree of its process and by the
 * log and event files under the harness's home. A case creates its Secret Service first and then
 * calls launchToTheSignInForm, which creates m_harness; the text, log and failure checks
 * dereference that pointer, so they work only after it. Launch problems come back as an
 * AssertionResult, which leaves the case to choose between EXPECT and ASSERT.
 */
#include "KeyringSignInFixture.h"

#include "integration/EndToEnd/AccessibleSnapshot.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <iostream>

namespace vantro::test {

namespace {

using namespace std::chrono_literals;

// One entry per interface language; shows accepts either, so the checks hold in Chinese and in
// English.
const QStringList reportPrompt { QStringLiteral("Vantro 遇到问题"), QStringLiteral("Vantro encountered an issue") };

// The failures the application recorded for a report: its diagnostic event ring.
QByteArray recordedEvents(const DesktopApplicationHarness& harness)
{
    QFile events(QDir(harness.home()).filePath(QStringLiteral(".local/state/Vantro/Diagnostics/events.json")));
    // A file that is absent or cannot be opened reads as empty, which noFailureToReport takes as
    // nothing recorded.
    return events.open(QIODevice::ReadOnly) ? events.readAll() : QByteArray();
}

} // namespace

const QStringList KeyringSignInFixture::signInForm { QStringLiteral("获取验证码"), QStringLiteral("Get Code") };
const QStringList KeyringSignInFixture::keyringNeeded { QStringLiteral("需要系统密钥环才能保存登录"),
    QStringLiteral("Signing in needs a keyring") };
const QString KeyringSignInFixture::verified = QStringLiteral("POST /v1/auth/sms/verify 200");

void KeyringSignInFixture::SetUp()
{
    if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
}

void KeyringSignInFixture::TearDown()
{
    // m_harness is still null when SetUp skipped the case or the keyring failed before the launch,
    // and log would dereference it.
    if (HasFailure() && m_harness) {
        m_harness->reportFailure(QStringLiteral("keyring-sign-in"));
        // Content-free: what the keyring was asked and how each prompt ended.
        std::cerr << "the application's log:\n" << log().toStdString();
    }
    // The application goes before its Secret Service: a call to a vanished one would have the
    // bus start another.
    m_harness.reset();
    m_keepass.reset();
    m_keyring.reset();
}

::testing::AssertionResult KeyringSignInFixture::launchToTheSignInForm()
{
    // Kept in the member even when start fails, so that TearDown can still report on it.
    m_harness = std::make_unique<DesktopApplicationHarness>();
    if (!m_harness->start())
        return ::testing::AssertionFailure() << m_harness->error().toStdString();
    return showsTheSignInFormAndNoFailure();
}

::testing::AssertionResult KeyringSignInFixture::showsTheSignInFormAndNoFailure()
{
    if (!DesktopApplicationHarness::waitFor([&] { return shows(signInForm); }, 30s))
        return ::testing::AssertionFailure() << "no sign-in form";
    // A report prompt comes right after the restore that failed, before the form settles.
    runFor(2s);
    return noFailureToReport();
}

::testing::AssertionResult KeyringSignInFixture::noFailureToReport()
{
    if (shows(reportPrompt))
        return ::testing::AssertionFailure() << "a report prompt is up";
    const QByteArray events = recordedEvents(*m_harness);
    // Only events containing this text count; a ring holding other events passes.
    if (events.contains("LOCAL_STATE"))
        return ::testing::AssertionFailure() << "a local-state failure was recorded: " << events.toStdString();
    return ::testing::AssertionSuccess();
}

bool KeyringSignInFixture::shows(const QStringList& texts)
{
    // A fresh snapshot on each call, so shows can be polled. Matching is by substring: "Signing in
    // needs a keyring" is also found inside a longer sentence.
    const QList<AccessibleNode> nodes = accessibleSnapshot(m_harness->application().processId());
    return std::any_of(nodes.begin(), nodes.end(), [&](const AccessibleNode& node) {
        return std::any_of(texts.begin(), texts.end(),
            [&](const QString& text) { return node.name.contains(text) || node.text.contains(text); });
    });
}

QByteArray KeyringSignInFixture::log() const
{
    QFile file(m_harness->home() + QStringLiteral("/.local/state/Vantro/Vantro.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool KeyringSignInFixture::logged(const QByteArray& line, std::chrono::milliseconds bound) const
{
    // Each check reads the whole log again, so a line written before the call matches too. After
    // two prompts, a match does not tell which of them wrote it.
    return DesktopApplicationHarness::waitFor([&] { return log().contains(line); }, bound);
}

} // namespace vantro::test
