#pragma once

#include "Platform/Accessibility/AccessibilityDesktop.h"
#include "Platform/Accessibility/AtspiBus.h"
#include "Platform/Accessibility/AtspiFocusHistory.h"
#include "Platform/Accessibility/AtspiFocusScout.h"
#include "Platform/Accessibility/AtspiObjectReader.h"
#include "Platform/Accessibility/AtspiRoleMapping.h"
#include "Platform/Display/X11ActiveWindow.h"

#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

namespace vantro {

// The desktop through AT-SPI 2, spoken directly over QtDBus on the accessibility bus, and
// the X11 root window for the active window.
//
// The focused field is found as assistive technology finds it. While focus is followed
// (a dictation shortcut is armed), the objects each application announces with
// object:state-changed:focused are kept; a look-up checks them (still FOCUSED, and SHOWING or
// VISIBLE: toolkits set one or the other) and takes the most recent that takes text. Only when
// none of them does, the application's active window is searched: with one Collection query
// where the toolkit offers it, otherwise a level at a time with every object of a level asked
// at once. The search prefers the deepest focused object that takes text; a password field
// on the way is taken whatever else holds the focus. Every look-up ends by its budget, and
// what a search finds is kept as if announced.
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
// process instead, on the main thread (its objectName is the identifier).
//
// The desktop asks from the thread it lives on, which post() gives jobs to: its own (see
// makeSystemAccessibilityDesktop()), so that nothing it waits for holds the main thread.
//
// The registry's list of applications is kept between look-ups: the registry announces
// every application that joins or leaves, and the bus every connection that closes; a
// process the kept list has no application for makes it read the list again, so an
// application that registered a moment ago is still found. What is kept of each object is
// AtspiObjectReader's. Questions to other applications never outlast the limit a capture
// sets (limitQuestions). X11 has no system-wide secure keyboard input, so
// isSecureInputEnabled() is always false; password fields are refused by what they are.
class AtspiAccessibilityDesktop final : public QObject, public AccessibilityDesktop {
    Q_OBJECT

public:
    // How long the walk up from an object to its editable ancestors may take.
    static constexpr std::chrono::milliseconds ancestorWalkBound { 120 };
    // How long a read of the registry's list of applications may take, and how long a registry
    // that let it pass is left alone.
    static constexpr std::chrono::milliseconds registryAnswerBound { 60 };
    static constexpr std::chrono::milliseconds registryPause { 1000 };

    // How long a question about our own widgets waits for the main thread.
    static constexpr std::chrono::milliseconds ownAnswerBound { 100 };

    AtspiAccessibilityDesktop();
    ~AtspiAccessibilityDesktop() override;

    void post(std::function<void()> job) override;
    bool isTrusted() override;
    bool isSecureInputEnabled() override { return false; }
    std::optional<qint32> frontmostProcessIdentifier() override;
    std::optional<QString> frontmostWindowClass() override;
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
    QList<AccessibleElement> editableAncestors(const AccessibleElement& element) override;
    std::optional<AccessibleElement> menuBar(
        qint32 processIdentifier, std::chrono::milliseconds budget) override;
    QList<AccessibleElement> children(const AccessibleElement& element) override;
    AccessibleElementAttributes attributes(
        const AccessibleElement& element, std::chrono::milliseconds budget) override;
    QList<AccessibleElement> children(const AccessibleElement& element, std::chrono::milliseconds budget) override;

    // The key and the modifiers of an accelerator as toolkits write them ("<Control>v",
    // "<Primary>v", GTK's "mnemonic;path;<Control>v", Qt's "Ctrl+V"): the character and 0
    // when Control alone; with further modifiers the character and their sum (Shift 1, Alt 2,
    // any other 4); nothing without Control.
    static std::pair<std::optional<QString>, std::optional<int>> parseKeyBinding(const QString& binding);

    // For tests: how many times the registry's list of applications was read, the bus names
    // it holds now, how many calls went over the bus, whether focus is followed, how many
    // focus announcements arrived, how many scouts ran to their end and the most questions
    // they had in flight at once.
    int applicationListReads() const { return m_applicationListReads; }
    QStringList keptApplications() const { return m_applications.value_or(QStringList {}); }
    int callCount() const { return m_bus.callCount(); }
    bool followsFocus() const { return m_followFocus; }
    int focusAnnouncements() const { return m_focusAnnouncements; }
    int completedScouts() const { return m_scout.completed(); }
    int mostScoutQuestionsInFlight() const { return m_scout.mostInFlight(); }

private Q_SLOTS:
    void onStateChanged(const QDBusMessage& message);
    void onWindowActivated(const QDBusMessage& message);
    void onApplicationsChanged(const QDBusMessage& message);
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    using Kind = AtspiObjectReader::Kind;
    using Walk = AtspiObjectReader::Walk;
    // The best of the focused objects seen so far.
    struct FocusChoice {
        std::optional<AccessibleElement> secure;
        std::optional<AccessibleElement> editable;
        std::optional<AccessibleElement> other;
    };

    bool connectToBus();
    void onBusConnected();
    void subscribeToFocus();
    void unsubscribeFromFocus();
    // Takes `element` into `choice` if it still holds the focus.
    void consider(FocusChoice& choice, const AccessibleElement& element,
        const std::optional<Kind>& kind, const QList<quint32>& words, const QDeadlineTimer& deadline);
    std::optional<AccessibleElement> focusIn(const QString& application, const QDeadlineTimer& deadline);
    FocusChoice searchFocus(const AccessibleElement& window, const QDeadlineTimer& deadline);
    // Sends the scout to `application` after `delay` (see above).
    void scout(const QString& application, std::chrono::milliseconds delay);
    // Sends the scout to the applications of `process`, found without waiting.
    void scoutProcess(qint32 process);
    AccessibleElementAttributes attributesWithin(const AccessibleElement& element, const QDeadlineTimer& deadline);
    // Calls `answered` with the reply once `call` has one; nothing when it failed.
    void answerLater(const std::optional<QDBusPendingCall>& call, std::function<void(const QDBusMessage&)> answered);
    QStringList applicationsOf(qint32 processIdentifier);
    // The bus names of the registry's applications, read from the registry unless kept.
    std::optional<QStringList> registryApplications(bool reread);
    void forgetConnection(const QString& busName);
    std::optional<qint32> busProcess(const QString& busName);

    // Our own widgets, by the path handed out for them. Main thread only.
    struct OwnWidgets {
        QHash<QString, QPointer<QWidget>> byPath;
        std::optional<AccessibleElement> element(QWidget* widget);
        QWidget* widget(const AccessibleElement& element) const;
    };
    // The answer `question` gives on the main thread; nothing when it did not come in time.
    template <typename T> std::optional<T> askOwn(std::function<std::optional<T>(OwnWidgets&)> question);

    AtspiBus m_bus;
    AtspiObjectReader m_reader { m_bus };
    bool m_prepared = false;
    bool m_followFocus = false;
    bool m_subscribed = false;
    int m_focusAnnouncements = 0;
    AtspiFocusHistory m_focus;
    AtspiFocusScout m_scout;
    QHash<QString, qint32> m_busProcesses; // unique bus name → its process
    // The registry's applications while no change has been announced.
    std::optional<QStringList> m_applications;
    bool m_keepApplications = true;
    bool m_watchingApplications = false;
    int m_applicationListReads = 0;
    QDeadlineTimer m_registrySilent; // expired unless the registry let a read pass a moment ago
    int m_registryUnanswered = 0; // reads not made while the registry was silent
    QHash<QString, QString> m_menuBars; // bus name → the menu bar found last
    X11ActiveWindow m_activeWindow;
    std::shared_ptr<OwnWidgets> m_ownWidgets = std::make_shared<OwnWidgets>();
};

} // namespace vantro
