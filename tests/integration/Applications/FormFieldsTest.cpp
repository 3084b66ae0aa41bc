// Dictation into the fields of forms: a page's fields in Chromium and in Firefox, a password
// field in the page or in a sign-in frame of its own, and fields that turn into password fields
// while the user speaks (a page that sets its input's type, a GTK dialog's entry that starts
// hiding its text).
#include "ApplicationsEndToEndTest.h"
#include "DictationSteps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <csignal>
#include <memory>

namespace vantro::test {
namespace {

using namespace std::chrono_literals;

TEST_F(ApplicationsEndToEndTest, Chromium)
{
    const std::unique_ptr<TargetApplication> chromium = startInstalledApplication(
        { QStringLiteral("chromium"),
            chromiumArguments(scratch->filePath(QStringLiteral("chromium-profile")), pageUrl()), {},
            QStringLiteral("^Dictation fields") },
        120s);
    if (!chromium || !dictateThroughThePage(*chromium, QStringLiteral("Chromium")))
        return;
    // A sign-in form that turns its field into a password input (the page sets its type) while
    // the user speaks: the page's key F8 does it here.
    ASSERT_TRUE(tabTo(*chromium, [](const FocusedField& f) { return named(f, "turning field"); }));
    dictateWhileTheFieldTurnsSecret(*chromium, QStringLiteral("Chromium turning field four"),
        [&] { harness->pressKeys(QStringLiteral("F8")); });
}

TEST_F(ApplicationsEndToEndTest, FirefoxEsr)
{
    const QString profile = scratch->filePath(QStringLiteral("firefox-profile"));
    ASSERT_TRUE(QDir().mkpath(profile));
    // A first start without its welcome pages, and nothing that reaches for the closed network.
    ASSERT_TRUE(writeFile(profile + QStringLiteral("/user.js"),
        "user_pref(\"browser.shell.checkDefaultBrowser\", false);\n"
        "user_pref(\"browser.startup.homepage_override.mstone\", \"ignore\");\n"
        "user_pref(\"startup.homepage_welcome_url\", \"\");\n"
        "user_pref(\"browser.aboutwelcome.enabled\", false);\n"
        "user_pref(\"datareporting.policy.dataSubmissionEnabled\", false);\n"
        "user_pref(\"datareporting.healthreport.uploadEnabled\", false);\n"
        "user_pref(\"toolkit.telemetry.reportingpolicy.firstRun\", false);\n"
        "user_pref(\"app.normandy.enabled\", false);\n"
        "user_pref(\"app.update.auto\", false);\n"
        "user_pref(\"network.captive-portal-service.enabled\", false);\n"
        "user_pref(\"network.connectivity-service.enabled\", false);\n"
        "user_pref(\"browser.safebrowsing.malware.enabled\", false);\n"
        "user_pref(\"browser.safebrowsing.phishing.enabled\", false);\n"
        "user_pref(\"extensions.update.enabled\", false);\n"
        "user_pref(\"browser.search.update\", false);\n"
        "user_pref(\"signon.rememberSignons\", false);\n"));
    const std::unique_ptr<TargetApplication> firefox
        = startInstalledApplication({ QStringLiteral("firefox-esr"),
                                        { QStringLiteral("--profile"), profile, QStringLiteral("--no-remote"),
                                            QStringLiteral("--new-instance"), pageUrl() },
                                        {}, QStringLiteral("^Dictation fields") },
            90s);
    if (firefox)
        dictateThroughThePage(*firefox, QStringLiteral("Firefox"));
}

// A GTK entry that starts hiding its text (a dialog's "show password" switch turned off) is a
// password field from then on, though it stays the same object on the accessibility bus. One
// hidden between the press and the paste gets nothing, the text waiting in the result window;
// one hidden after a dictation landed in it (so the application has looked at it before) and
// before the next press refuses that press. It logs every change of its text: nothing is typed
// into it once hidden.
TEST_F(ApplicationsEndToEndTest, GtkEntryThatStartsHidingItsText)
{
    const QString log = scratch->filePath(QStringLiteral("hiding-entry.log"));
    const QString program = QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
                                .filePath(QStringLiteral("tests/integration/Applications/hiding_entry.py"));
    const std::unique_ptr<TargetApplication> entry = startInstalledApplication(
        // The system's own interpreter, the one its GTK bindings are installed for.
        { QStringLiteral("/usr/bin/python3"), { program, QStringLiteral("Hiding entry"), log }, {},
            QStringLiteral("^Hiding entry$") },
        60s);
    if (!entry)
        return;
    ASSERT_TRUE(entry->waitForField([](const FocusedField& f) { return named(f, "hiding field"); }, 30s));
    const auto logged = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly)
            ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
            : QStringList {};
    };
    // Sends the switch and waits until the entry logged it and reads so on the bus.
    const auto turn = [&](int signal, const char* line, bool secure) {
        const qsizetype before = logged().count(QLatin1String(line));
        ASSERT_EQ(::kill(static_cast<pid_t>(entry->windowProcess()), signal), 0);
        EXPECT_TRUE(DesktopApplicationHarness::waitFor(
            [&] { return logged().count(QLatin1String(line)) > before; }, 5s));
        EXPECT_TRUE(entry->waitForField([&](const FocusedField& f) { return f.secure == secure; }, 5s));
    };
    // What was typed into it since it last started hiding its text.
    const auto typedWhileHidden = [&] {
        const QStringList lines = logged();
        QStringList typed;
        for (qsizetype i = lines.lastIndexOf(QStringLiteral("HIDDEN")) + 1; i > 0 && i < lines.size(); ++i) {
            if (lines[i].startsWith(u"TEXT ") && lines[i].size() > 5)
                typed.append(QString::fromUtf8(QByteArray::fromHex(lines[i].mid(5).toLatin1())));
        }
        return typed;
    };

    dictateWhileTheFieldTurnsSecret(
        *entry, QStringLiteral("hidden before the paste"), [&] { turn(SIGUSR1, "HIDDEN", true); });
    EXPECT_EQ(typedWhileHidden(), QStringList {});

    turn(SIGUSR2, "SHOWN", false);
    const QString shown = QStringLiteral("GTK entry, 落地 one");
    dictateInto(*entry, shown, [&](const FocusedField& f) { return holdsExactly(f, shown); });
    turn(SIGUSR1, "HIDDEN", true);
    expectRefusals(*entry, 2);
    EXPECT_EQ(typedWhileHidden(), QStringList {});
}

} // namespace
} // namespace vantro::test
