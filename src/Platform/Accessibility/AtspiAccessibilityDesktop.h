#pragma once

#include "Platform/Accessibility/AccessibilityDesktop.h"
#include "Platform/Display/X11ActiveWindow.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <chrono>

namespace vantro {

// The desktop through AT-SPI 2, spoken directly over QtDBus on the accessibility bus, and
// the X11 root window for the active window.
//
// Every call to another application waits at most `callTimeout`; an application that lets
// one pass is treated as hung and not asked again for `hungBackoff`, so a hung program
// costs one time-out per look-up at most. Our own process is never asked over the bus: Qt
// answers accessibility calls on this very thread, which would wait for itself. Our own
// focused widget is read in process instead (its objectName is the identifier).
//
// Focus is followed with the object:state-changed:focused event and cached per
// application; when the cache has nothing that still holds the focus, a bounded search of
// the application's tree takes over. The registry's list of applications is kept between
// look-ups: the registry announces every application that joins or leaves, and the bus
// every connection that closes; a process the kept list has no application for makes it
// read the list again, so an application that registered a moment ago is still found. An
// object's role and identifier do not change during its life and are kept with it until its
// application's connection closes; its states are asked every time. X11 has no system-wide
// secure keyboard input, so isSecureInputEnabled() is always false; password fields are refused by their
// role.
class AtspiAccessibilityDesktop final : public QObject, public AccessibilityDesktop {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds callTimeout { 250 };
    static constexpr std::chrono::milliseconds hungBackoff { 2000 };
    static constexpr int searchLimit = 400;

    AtspiAccessibilityDesktop();
    ~AtspiAccessibilityDesktop() override;

    bool isTrusted() override;
    bool isSecureInputEnabled() override { return false; }
    std::optional<qint32> frontmostProcessIdentifier() override;
    std::optional<QString> frontmostWindowClass() override;
    QList<qint32> windowOwnerProcesses() override;
    std::optional<AccessibleElement> focusedElement(qint32 processIdentifier) override;
    std::optional<AccessibleElement> focusedWindow(qint32 processIdentifier) override;
    void prepareAccessibility(qint32 processIdentifier) override;
    std::optional<qint32> processIdentifier(const AccessibleElement& element) override;
    AccessibleElementAttributes attributes(const AccessibleElement& element) override;
    QList<AccessibleElement> editableAncestors(const AccessibleElement& element) override;
    std::optional<AccessibleElement> menuBar(qint32 processIdentifier) override;
    QList<AccessibleElement> children(const AccessibleElement& element) override;

    // The key and the modifiers of an AT-SPI key binding ("<Control>v", or GTK's
    // "mnemonic;path;<Control>v"): the character and 0 when Control alone; the character and
    // 1 with further modifiers; nothing without Control.
    static std::pair<std::optional<QString>, std::optional<int>> parseKeyBinding(const QString& binding);

    // How many times the registry's list of applications was read, and the bus names it
    // holds now (tests).
    int applicationListReads() const { return m_applicationListReads; }
    QStringList keptApplications() const { return m_applications.value_or(QStringList {}); }
    // How many calls went to applications or the registry over the bus (tests).
    int callCount() const { return m_callCount; }

private Q_SLOTS:
    void onStateChanged(const QDBusMessage& message);
    void onApplicationsChanged();
    void onNameOwnerChanged(const QString& name, const QString& oldOwner, const QString& newOwner);

private:
    bool connectToBus();
    std::optional<QDBusMessage> call(const QString& service, const QString& path, const QString& interface,
        const QString& method, const QList<QVariant>& arguments = {});
    std::optional<QVariant> property(const AccessibleElement& element, const QString& name);
    QList<quint32> states(const AccessibleElement& element);
    std::optional<quint32> role(const AccessibleElement& element);
    std::optional<AccessibleElement> parent(const AccessibleElement& element);
    QStringList applicationsOf(qint32 processIdentifier);
    // What an object keeps for its whole life.
    struct FixedAttributes {
        quint32 role = 0;
        std::optional<QString> identifier;
    };
    std::optional<FixedAttributes> fixedAttributes(const AccessibleElement& element);
    // The bus names of the registry's applications, read from the registry unless kept.
    std::optional<QStringList> registryApplications(bool reread);
    void forgetConnection(const QString& busName);
    std::optional<qint32> busProcess(const QString& busName);
    std::optional<AccessibleElement> search(
        const AccessibleElement& root, const std::function<bool(const AccessibleElement&)>& match);

    // Our own widgets, by the path handed out for them.
    std::optional<AccessibleElement> ownElement(QWidget* widget);
    QWidget* ownWidget(const AccessibleElement& element) const;

    QDBusConnection m_bus;
    bool m_connected = false;
    bool m_prepared = false;
    QHash<QString, QString> m_focusedPath; // bus name → last focused path
    QHash<QString, QDeadlineTimer> m_hungUntil;
    QHash<QString, qint32> m_busProcesses; // unique bus name → its process
    // The registry's applications while no change has been announced.
    std::optional<QStringList> m_applications;
    bool m_keepApplications = true;
    int m_applicationListReads = 0;
    QHash<QString, QHash<QString, FixedAttributes>> m_fixed; // bus name → path → role, identifier
    int m_callCount = 0;
    X11ActiveWindow m_activeWindow;
    QHash<QString, QPointer<QWidget>> m_ownWidgets;
};

} // namespace vantro
