#pragma once

#include "BareGnomeKeyring.h"
#include "KeePassXC.h"
#include "integration/EndToEnd/DesktopApplicationHarness.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QPoint>
#include <QStringList>

#include <chrono>
#include <memory>

namespace vantro::test {

// The real application on a desktop whose Secret Service has no keyring yet (a gnome-keyring of
// the test's own with no login keyring, or KeePassXC with no database open), driven through its
// window against the loopback cloud service. Skips when the desktop lacks a facility; reports
// what the application showed when a case fails.
class KeyringSignInFixture : public ::testing::Test {
protected:
    // The sign-in form's Log In button in the 720 x 560 main window.
    static constexpr QPoint logInButton { 532, 428 };

    static const QStringList signInForm;
    static const QStringList keyringNeeded;
    static const QString verified;

    void SetUp() override;
    void TearDown() override;

    // Starts the application and waits for the sign-in form the launch ends on; checks that
    // nothing on the way was a failure to report.
    ::testing::AssertionResult launchToTheSignInForm();
    ::testing::AssertionResult showsTheSignInFormAndNoFailure();
    ::testing::AssertionResult noFailureToReport();
    // Whether the application shows one of `texts` (as an element's name or content).
    bool shows(const QStringList& texts);
    // The application's log so far.
    QByteArray log() const;
    // Whether the application's log holds `line`, within `bound` (its lines are written as
    // things happen, not at the end).
    bool logged(const QByteArray& line, std::chrono::milliseconds bound = std::chrono::seconds(10)) const;

    std::unique_ptr<BareGnomeKeyring> m_keyring;
    std::unique_ptr<KeePassXC> m_keepass;
    std::unique_ptr<DesktopApplicationHarness> m_harness;
};

} // namespace vantro::test
