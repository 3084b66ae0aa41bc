#pragma once

#include "Platform/Accessibility/AccessibilityDesktop.h"
#include "Platform/Accessibility/AtspiApplicationDirectory.h"
#include "Platform/Accessibility/AtspiBus.h"
#include "Platform/Accessibility/AtspiFocusAnnouncements.h"
#include "Platform/Accessibility/AtspiFocusFinder.h"
#include "Platform/Accessibility/AtspiFocusHistory.h"
#include "Platform/Accessibility/AtspiFocusScout.h"
#include "Platform/Accessibility/AtspiInsertionWatch.h"
#include "Platform/Accessibility/AtspiKeyBinding.h"
#include "Platform/Accessibility/AtspiMenuBars.h"
#include "Platform/Accessibility/AtspiObjectReader.h"
#include "Platform/Accessibility/OwnAccessibleWidgets.h"
#include "Platform/Display/X11ActiveWindow.h"

#include <QDeadlineTimer>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace vantro {

// The desktop through AT-SPI 2, spoken directly over QtDBus on the accessibility bus, and
// the X11 root window for the active window.
//
// The focused field is found as assistive technology finds it (AtspiFocusFinder): while focus
// is followed (a dictation shortcut is armed), the objects each application announces with
// object:state-changed:focused are kept (AtspiFocusAnnouncements), and a look-up checks them
// before it searches the application's active window; what a search finds is kept as if
// announced. Every look-up ends by its budget.
//
// A toolkit announces nothing before its bridge is up (a field focused at start-up never is),
// and Qt programs announce the tabs and cells around their editor but answer too slowly for a
// search of a large window within a look-up's budget. So, while focus is followed, a scout
// (AtspiFocusScout) finds the field ahead of the press, without blocking: for the application
// in front when following starts, for each application a little after it joins the bus, when
// one of its windows comes to the front (window:activate), after each announcement that names
// no field, and after a look-up that found none; a scout the application could not answer in
// full comes again later. A scout walks only an application whose process owns a window (a
// service in the background holds no focus), asks a bounded number of questions a few dozen
// at a time, and waits while a capture or a check before a paste asks its own. Arming never
// waits for an answer: the applications of the process in front are found asynchronously.
//
// Our own process is never asked over the bus: Qt answers accessibility calls on the main
// thread, which a desktop living there would wait for. Our own focused widget is read in
// process instead, on the main thread (OwnAccessibleWidgets).
//
// The desktop asks from the thread it lives on, which post() gives jobs to: its own (see
// makeSystemAccessibilityDesktop()), so that nothing it waits for holds the main thread.
//
// Which applications there are and which process serves each is AtspiApplicationDirectory's;
// what is kept of each object is AtspiObjectReader's. Questions to other applications never
// outlast the limit a capture sets (limitQuestions). X11 has no system-wide secure keyboard
// input, so isSecureInputEnabled() is always false; password fields are refused by what they are.
class AtspiAccessibilityDesktop final : public QObject, public AccessibilityDesktop {
    Q_OBJECT

public:
    // How long the walk up from an object to its editable ancestors may take.
    static constexpr std::chrono::milliseconds ancestorWalkBound { 120 };

    AtspiAccessibilityDesktop();
    ~AtspiAccessibilityDesktop() override;

    void post(std::function<void()> job) override;
    bool isTrusted() override;
    bool isSecureInputEnabled() override { return false; }
    std::optional<qint32> frontmostProcessIdentifier() override;
    std::optional<QString> frontmostWindowClass() override;
    std::optional<quint32> frontmostWindow() override { return m_activeWindow.frontmostWindow(); }
    QList<qint32> windowOwnerProcesses() override;
    QList<qint32> accessibleProcesses() override;
    void limitQuestions(std::optional<std::chrono::milliseconds> budget) override;
    int unansweredQuestions() const override;
    void followFocus(bool follow) override;
    std::optional<AccessibleElement> focusedElement(
        qint32 processIdentifier, std::chrono::milliseconds budget) override;
    std::optional<AccessibleElement> focusedWindow(
        qint32 processIdentifier, std::chrono::milliseconds budget) override;
    void prepareAccessibility(qint32 processIdentifier) override;
    std::optional<qint32> processIdentifier(const AccessibleElement& element) override;
    AccessibleElementAttributes attributes(const AccessibleElement& element) override;
    // Asked afresh, past AtspiObjectReader's recent answers (AtspiCurrentLook.cpp).
    std::optional<AccessibleElementAttributes> currentAttributes(
        const AccessibleElement& element, std::chrono::milliseconds budget) override;
    QList<AccessibleElement> editableAncestors(const AccessibleElement& element) override;
    bool isBetweenPages(const AccessibleElement& element) override;
    bool watchInsertion(const AccessibleElement& element, const QString& text, std::chrono::milliseconds budget) override
    {
        return m_insertion.start(element, text, budget);
    }
    std::optional<bool> insertionLanded(std::chrono::milliseconds budget) override
    {
        return m_insertion.watching() ? std::optional(m_insertion.landed(budget)) : std::nullopt;
    }
    void stopWatchingInsertion() override { m_insertion.stop(); }
    std::optional<AccessibleElement> menuBar(
        qint32 processIdentifier, std::chrono::milliseconds budget) override;
    QList<AccessibleElement> children(const AccessibleElement& element) override;
    AccessibleElementAttributes attributes(
        const AccessibleElement& element, std::chrono::milliseconds budget) override;
    QList<AccessibleElement> children(const AccessibleElement& element, std::chrono::milliseconds budget) override;

    // The key and the modifiers of an accelerator (parseAtspiKeyBinding()).
    static std::pair<std::optional<QString>, std::optional<int>> parseKeyBinding(const QString& binding)
    {
        return parseAtspiKeyBinding(binding);
    }

    // For tests: how many times the registry's list of applications was read, the bus names
    // it holds now, how many calls went over the bus, whether focus is followed, how many
    // focus announcements arrived, how many storms of them paused the subscription, how many
    // scouts ran to their end and the most questions they had in flight at once, and how many
    // times the heap that long answers grew was handed back.
    int applicationListReads() const { return m_applications.listReads(); }
    QStringList keptApplications() const { return m_applications.kept(); }
    int callCount() const { return m_bus.callCount(); }
    bool followsFocus() const { return m_followFocus; }
    int focusAnnouncements() const { return m_announcements.count(); }
    int completedScouts() const { return m_scout.completed(); }
    int mostScoutQuestionsInFlight() const { return m_scout.mostInFlight(); }
    int focusStorms() const { return m_announcements.storms(); }
    int memoryReleases() const { return m_bus.memoryReleases(); }

private:
    bool connectToBus();
    void onBusConnected();
    void subscribeToFocus();
    void unsubscribeFromFocus();
    void onFocusAnnounced(const QString& application, const QString& path, bool gained);
    void onJoined(const QString& application);
    std::optional<AccessibleElement> focusIn(const QString& application, const QDeadlineTimer& deadline);
    // Sends the scout to `application` after `delay` (see above).
    void scout(const QString& application, std::chrono::milliseconds delay);
    // Sends the scout to the applications of `process`, found without waiting.
    void scoutProcess(qint32 process);
    AccessibleElementAttributes attributesWithin(const AccessibleElement& element, const QDeadlineTimer& deadline);
    QStringList applicationsOf(qint32 processIdentifier);
    void forgetConnection(const QString& busName);

    AtspiBus m_bus;
    AtspiObjectReader m_reader { m_bus };
    AtspiFocusFinder m_finder { m_reader };
    bool m_prepared = false;
    bool m_followFocus = false;
    AtspiFocusHistory m_focus;
    AtspiFocusScout m_scout;
    AtspiApplicationDirectory m_applications;
    AtspiFocusAnnouncements m_announcements;
    AtspiMenuBars m_menuBars { m_reader };
    X11ActiveWindow m_activeWindow;
    OwnAccessibleWidgets m_own;
    AtspiInsertionWatch m_insertion { m_bus };
};

} // namespace vantro
