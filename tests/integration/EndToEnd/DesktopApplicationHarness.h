#pragma once

#include "EmulatorProcess.h"

#include <QByteArray>
#include <QPoint>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>

namespace vantro::test {

// The installed vantro binary on the test's desktop (X server, window manager, accessibility
// bus, keyring, PulseAudio: the integration_EndToEnd facilities), driven from outside the way
// a person drives it (clicks and keys sent through XTest by xdotool), against a loopback cloud
// service of its own.
//
// The application runs with a HOME (and XDG data, config, cache and state directories) of
// its own, fresh for each harness; the keyring, the display and the audio server are those of
// the whole suite. A restart keeps HOME and the keyring, so an application that signed in
// once comes back signed in, straight to the ready screen.
//
// Typical use:
//     DesktopApplicationHarness harness;
//     if (const QString missing = DesktopApplicationHarness::missingFacility(); !missing.isEmpty())
//         GTEST_SKIP() << missing;
//     ASSERT_TRUE(harness.start()) << harness.error().toStdString();
//     ASSERT_FALSE(harness.signInThroughTheWindow().isEmpty());   // the refresh token issued
//     ASSERT_TRUE(harness.passOnboardingToReady()) << harness.error().toStdString();
//     ...                                                         // Ctrl+Alt+Space dictates now
//     ASSERT_TRUE(harness.restart());                             // signed in, ready again
//
// or, for a case that only needs a signed-in application:
//     QString error;
//     DesktopApplicationHarness* app = DesktopApplicationHarness::signedInAndReady(&error);
//     ASSERT_NE(app, nullptr) << error.toStdString();
//
// One application runs at a time (a second one on the display hands itself over to the first
// and exits): start() quits the shared application first. The keyring holds one credential
// item for every harness of the suite, so a harness started later replaces the shared one's;
// signedInAndReady() then signs in again.
//
// Every wait is bounded; a step that fails returns false (or an empty value) and leaves the
// reason in error(). Destroying the harness quits the application (SIGTERM, then SIGKILL)
// and stops the service.
struct SpokenPhrase;

class DesktopApplicationHarness {
public:
    // The dictation shortcut the onboarding chooses in the shortcut editor (the Fn key needs
    // a keyboard device that reports it, which a test machine does not have).
    static constexpr const char* dictationKeys = "ctrl+alt+space";
    static constexpr const char* phoneNumber = "13800138000";

    DesktopApplicationHarness();
    ~DesktopApplicationHarness();

    DesktopApplicationHarness(const DesktopApplicationHarness&) = delete;
    DesktopApplicationHarness& operator=(const DesktopApplicationHarness&) = delete;

    // A program the harness needs, or one of the case's own `tools`, that is not installed (for
    // GTEST_SKIP), or empty.
    static QString missingFacility(std::initializer_list<const char*> tools = {});

    // The harness every case of the test process shares: signed in and on the ready screen.
    // The first call signs in and passes the onboarding (or takes over a harness a case
    // handed over with share()); later calls give it back as the last case left it, launched
    // again when it is not running. Null, with the reason in `error`, when it cannot get
    // there. It lives until the test program ends.
    static DesktopApplicationHarness* signedInAndReady(QString* error);
    // For the SetUp of a case: whether it may run. Not when `missing` (from missingFacility())
    // names what this desktop lacks: the case is skipped, or failed under CI, where the setup
    // script installs everything; nor when its suite could not start (`startError`): the case
    // fails with that.
    static bool caseCanRun(const QString& missing, const QString& startError);
    // Hands a harness that is signed in and ready over to later cases (see above).
    static void share(std::unique_ptr<DesktopApplicationHarness> harness);

    // Starts the loopback service, installs the application (binary, then a fresh install
    // receipt, as the install step does) into a prefix outside HOME and starts it.
    bool start();
    // Before start(): installs with the real install step (`cmake --install` of this build
    // tree), so the prefix holds its install list and is one the updater may replace.
    void useTheInstallStep() { m_usesTheInstallStep = true; }
    // The install prefix (the directory holding bin/vantro).
    QString prefix() const;
    // The information file the application is started with (the build's own dictionary with
    // the service's origins); a relaunch started by the application reads it too.
    const QString& informationFilePath() const { return m_informationFile; }
    // The local trial as scripts/run runs it, on this build's programs (VANTRO_TRIAL_BUILD_DIR):
    // the script starts the local service with its private authority, installs and launches
    // the application; this harness attaches to that service and waits for the window. Here
    // application() is the script: quit() ends the script, which ends the application and
    // the service. `output` receives what the script printed so far.
    bool startThroughTrialScript(QByteArray* output);
    // The environment the trial script runs in: the harness's HOME, this build's programs, and
    // a TMPDIR of the harness's own (where the commands the script prints put their files).
    QProcessEnvironment trialEnvironment() const;
    // Starts the installed application again (after quit()) and waits for its window. When
    // `signedIn`, also waits until it reached the ready screen by itself (the ready screen
    // asks the service for the usage figures each time it shows).
    bool launch(bool signedIn = false);
    // SIGTERM, as a desktop session's logout sends it; true when the application ended by
    // itself, in time and with exit code 0.
    bool quit();
    // Ctrl+Q in the main window, as a person quits; true when the application ended by
    // itself, in time and with exit code 0.
    bool quitWithKeys();
    // quit() then launch(true): the signed-in application back on its ready screen.
    bool restart();
    // After quit(): the install step run again over the same prefix (the binary replaced, the
    // receipt rewritten, which records an upgrade), as a reinstall or an update leaves it.
    bool reinstall();
    // The installed receipt's bytes.
    QByteArray installReceipt() const;
    // The application's preferences file under HOME (empty while there is none).
    QByteArray preferences() const;

    // Types the phone number and the code into the sign-in form, agrees to the terms, verifies
    // and accepts the cloud-service disclosure that a first sign-in shows. The refresh token
    // the service issued (empty when the sign-in did not happen).
    QByteArray signInThroughTheWindow();
    // The same up to the press of Log In, which is left to the caller; false (reason in
    // error()) when no code came.
    bool fillTheSignInForm();
    // The refresh token the service issued last (empty before any).
    QByteArray issuedRefreshToken();
    // From the first onboarding step after the sign-in to the ready screen: grants what the
    // desktop asks to be granted, records Ctrl+Alt+Space in the shortcut editor, skips the
    // voice test and finishes.
    bool passOnboardingToReady();
    // Both of the above.
    bool signInToReady();

    // One dictation as a person does it, into whatever has the focus: presses the shortcut,
    // waits until the service has a new realtime connection that receives audio (the status
    // key "dictationsWithAudio"), plays the phrase into the virtual microphone at real time
    // (paplay into the sink whose monitor is the default source), waits until the service's
    // recording of the dictation holds the whole phrase (at most 5 s; a recording that stays
    // short is reported on stderr) and presses the shortcut again. False (reason in error())
    // when no connection came or the sound could not be played; what the service heard and
    // answers is the caller's to check.
    bool dictate(const SpokenPhrase& phrase);
    // The final transcripts the service has sent so far, oldest first.
    QStringList transcripts();

    // Input, through XTest. Points are in the main window's coordinates (its layout is fixed
    // at 720 x 560). `keys` is xdotool's spelling ("ctrl+alt+space", "Return").
    void click(QPoint inWindow);
    void pressKeys(const QString& keys);
    void type(const QString& text);
    // Brings `window` (an X window id) to the front and gives it the keyboard focus.
    static bool activate(const QByteArray& window);

    // Whether the service logged `request` ("POST /v1/auth/sms/verify 200") within `bound`,
    // and how often it has logged it so far.
    bool serviceSaw(const QString& request, std::chrono::milliseconds bound);
    int serviceCount(const QString& request);
    // Every file under the application's HOME whose bytes contain `needle`.
    QStringList filesUnderHomeHolding(const QByteArray& needle) const;
    // What `secret-tool search --all --unlock account current-session` prints: the items the
    // keyring holds for the signed-in session, secrets included.
    static QByteArray keyringSessionItems();
    // A screenshot of the whole screen into the build's screenshots/ directory.
    static void screenshot(const QString& name);
    // After a failed case: a screenshot named `name`, what the service saw, and the
    // application's own account of its captures and insertions (its log holds no content).
    void reportFailure(const QString& name);

    EmulatorProcess& emulator() { return m_emulator; }
    QProcess& application() { return m_application; }
    QByteArray window() const { return m_window; }
    QString home() const;
    const QString& error() const { return m_error; }

    // Runs a program to its end (10 s at most); its standard output and error.
    static QByteArray run(const QString& program, const QStringList& arguments, int* exitCode = nullptr);
    // Polls `condition` every 50 ms (running the test's own event loop meanwhile) until it
    // holds or `bound` passed; its last value.
    static bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound);
    // The visible top-level windows whose title matches `pattern` (a regular expression).
    static QList<QByteArray> windowsNamed(const QString& pattern);
    // The processes running `executable` (their /proc/<pid>/exe names it), such as the release
    // an update started again, which is no child of the test.
    static QList<qint64> processesRunning(const QString& executable);

private:
    QList<qint64> trialProcesses() const;
    QString killApplication();
    bool install();
    QProcessEnvironment applicationEnvironment() const;
    bool waitForWindow(std::chrono::milliseconds bound = std::chrono::seconds(20));
    QString informationFile();
    bool fail(const QString& reason);
    bool clickUntil(QPoint at, const std::function<bool()>& condition, std::chrono::milliseconds bound);
    // Repeats `action` every 2 s until `condition` holds, at most `bound`: on a loaded desktop
    // a click can land before the window under it is ready for it. Only for actions that do
    // nothing once they have taken effect.
    static bool repeatUntil(const std::function<void()>& action, const std::function<bool()>& condition,
        std::chrono::milliseconds bound);
    bool endedCleanly(const QString& how);

    EmulatorProcess m_emulator;
    QTemporaryDir m_scratch;
    QString m_applicationPath;
    QString m_informationFile;
    QProcess m_application;
    QByteArray m_window;
    QString m_error;
    bool m_usesTheInstallStep = false;
    // application() is the trial script, which ends after its Vantro and its service.
    bool m_runsTheTrialScript = false;
};

} // namespace vantro::test
