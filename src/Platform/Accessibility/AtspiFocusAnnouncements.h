#pragma once

#include "Platform/Accessibility/AtspiBus.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>

namespace vantro {

// What applications announce of their focus on the accessibility bus: an object gaining or
// losing the focus (object:state-changed:focused), and a window coming to the front
// (window:activate). Toolkits send only the events someone has registered for with the
// registry, so following them registers both, for every application. Used on the bus's thread.
class AtspiFocusAnnouncements final : public QObject {
    Q_OBJECT

public:
    using Focused = std::function<void(const QString& application, const QString& path, bool gained)>;
    using Activated = std::function<void(const QString& application)>;

    AtspiFocusAnnouncements(AtspiBus& bus, Focused focused, Activated activated, QObject* parent = nullptr);
    ~AtspiFocusAnnouncements() override;

    // Starts following them on the bus now connected; false when the bus refused.
    bool subscribe();
    void unsubscribe();
    bool subscribed() const { return m_subscribed; }
    // The bus was lost: its subscriptions ended with it.
    void reset() { m_subscribed = false; }
    // How many focus announcements arrived so far (tests).
    int count() const { return m_count; }

private Q_SLOTS:
    void onStateChanged(const QDBusMessage& message);
    void onWindowActivated(const QDBusMessage& message);

private:
    // Registers (or deregisters) the events with the registry, without waiting.
    void registerEvents(const QString& method);

    AtspiBus& m_bus;
    Focused m_focused;
    Activated m_activated;
    bool m_subscribed = false;
    int m_count = 0;
};

} // namespace vantro
