#pragma once

#include "DeliveredKeys.h"
#include "DesktopApplicationHarness.h"
#include "DictationIntoApplicationsTest.h"
#include "DictationSteps.h"
#include "GuardedForm.h"
#include "LoopbackPageServer.h"
#include "TargetApplication.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantro::test {

// Whether a target's start was tried, and whether it failed then: the cases after it fail too,
// with that said, rather than start it again.
struct TargetStart {
    bool tried = false;
    bool failed = false;
};

// Dictations into real applications while something changes under the paste: the focus, the
// window, the clipboard, a key still held, a busy target, a quit.
//
// The applications are started on first use and kept for every case after, whichever fixture
// derived from this one it belongs to.
class PasteGuardTest : public DictationIntoApplicationsTest {
public:
    // Ends the shared targets, when the test program ends (or a round of a repeated run).
    static void releaseTargets();

protected:
    // What a dictation came to once its paste was over.
    struct PasteEnd {
        bool inResultWindow = false; // the text waited in the result window (closed since)
        bool reportOffered = false; // a problem report was offered (declined since)
        bool clipboardBack = false; // the clipboard came back as expected
        QMap<QString, QByteArray> clipboard; // what it served last
        double ended = 0; // when the field or the result window showed the text
        QStringList events; // Vantro's account of the insertion, from its log
    };

    // Once for the whole program: every fixture derived from this one shares what it made.
    static void SetUpTestSuite();
    void SetUp() override;
    void TearDown() override;

    // The shared targets; nothing (and the case skipped or failed) when one could not start.
    GuardedForm* gtkForm();
    GuardedForm* chromiumForm();
    // gedit with two windows of one process, the first the active one.
    std::pair<TargetApplication*, TargetApplication*> geditWindows();
    TargetApplication* mousepad();
    TargetApplication* writer();

    // Everything before the second press of a dictation of `transcript`: the service set to
    // answer with it (and with `faults` besides), Vantro's window watched for paste keys. Then
    // the dictation, its second press made by `stop`, and the wait for the service to send the
    // transcript. False (a failure recorded) when it did not.
    bool dictate(const QString& transcript, const std::function<void()>& stop, QJsonObject faults = {});
    // The rest of the dictation: until `landed` holds or the result window shows the text
    // (15 s at most), then, the paste's last fetches left alone for a second, until the
    // clipboard serves `clipboard`'s bytes for `types` (10 s at most). The result window is
    // read then, closed and any problem report declined. No paste key reached Vantro itself.
    PasteEnd awaitPasteEnd(const QString& transcript, const std::function<bool()>& landed,
        const QMap<QString, QByteArray>& clipboard, const QStringList& types);
    // The same, back to the user's own clipboard.
    PasteEnd awaitPasteEnd(const QString& transcript, const std::function<bool()>& landed)
    {
        return awaitPasteEnd(transcript, landed, userClipboard, heldClipboardTypes);
    }
    // The clipboard types that differ from what was expected, for a failure's message.
    static std::string clipboardDifference(const PasteEnd& end, const QMap<QString, QByteArray>& expected,
        const QStringList& types);

    // No paste key of the dictation since dictate() reached Vantro itself.
    void expectNoPasteKeyReachedVantro();

    // Vantro's insertion events logged so far.
    QStringList insertionEvents() const;
    qint64 vantro() const { return harness->application().processId(); }
    QString scratchFile(const QString& name) const { return scratch->filePath(name); }

    static inline bool prepared = false;

private:
    static inline std::unique_ptr<GuardedForm> gtk;
    static inline std::unique_ptr<LoopbackPageServer> pageServer;
    static inline std::unique_ptr<GuardedForm> chromium;
    static inline std::unique_ptr<TargetApplication> geditFirst;
    static inline std::unique_ptr<TargetApplication> geditSecond;
    static inline std::unique_ptr<TargetApplication> mousepadWindow;
    static inline std::unique_ptr<TargetApplication> writerWindow;
    // Runs `start` the first time; afterwards says so when that start failed.
    static bool firstStart(TargetStart& state, const char* name, const std::function<void()>& start);
    static inline TargetStart gtkStart;
    static inline TargetStart chromiumStart;
    static inline TargetStart geditStart;
    static inline TargetStart mousepadStart;
    static inline TargetStart writerStart;

    std::unique_ptr<DeliveredKeys> m_toVantro;
    qsizetype m_eventsBefore = 0;
};

// How a case's line of figures gives a moment: milliseconds after `from`, or "-" for none.
std::string after(std::optional<double> moment, double from);

} // namespace vantro::test
