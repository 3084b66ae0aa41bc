#pragma once

#include "Platform/Accessibility/AtspiBus.h"
#include "Platform/Accessibility/AtspiFocusBatch.h"

#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>

namespace vantro {

// What applications announce of their focus on the accessibility bus: an object gaining or
// losing the focus (object:state-changed:focused), and a window coming to the front
// (window:activate). Toolkits send only the events someone has registered for with the
// registry, so following them registers both, for every application. Used on the bus's thread.
//
// An application may announce far more than anyone can use (one moving its focus hundreds of
// times a second), so what arrives is gathered for `gatherFor` after the first announcement
// and handled then, the last of each object only (AtspiFocusBatch): the timer runs only while
// announcements arrive. The bus delivers only focus changes (the subscription matches the
// event's detail), but every one it delivers costs QtDBus's thread a message read and
// converted. So when more than `stormLimit` arrive within one gathering, the subscription is
// dropped for `stormPause` (the bus daemon then keeps them from us) and taken up again after;
// each application that announced in that storm is then treated as one whose window came to
// the front, its focus being unknown. A storm that goes on costs a gathering's worth of
// messages per pause.
class AtspiFocusAnnouncements final : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds gatherFor { 40 };
    static constexpr int stormLimit = 32;
    static constexpr std::chrono::milliseconds stormPause { 1000 };

    using Focused = std::function<void(const QString& application, const QString& path, bool gained)>;
    using Activated = std::function<void(const QString& application)>;

    AtspiFocusAnnouncements(AtspiBus& bus, Focused focused, Activated activated, QObject* parent = nullptr);
    ~AtspiFocusAnnouncements() override;

    // Starts following them on the bus now connected; false when the bus refused.
    bool subscribe();
    void unsubscribe();
    bool subscribed() const { return m_subscribed; }
    // The bus was lost: its subscriptions ended with it.
    void reset();
    // For tests: how many focus announcements arrived so far, how many times they were handled,
    // and how many storms made the subscription pause.
    int count() const { return m_count; }
    int handlings() const { return m_handlings; }
    int storms() const { return m_storms; }

private Q_SLOTS:
    void onStateChanged(const QDBusMessage& message);
    void onWindowActivated(const QDBusMessage& message);

private:
    bool connectSignals();
    void disconnectSignals();
    // Registers (or deregisters) the events with the registry, without waiting.
    void registerEvents(const QString& method);
    void arrived();
    void handle();
    void resume();

    AtspiBus& m_bus;
    Focused m_focused;
    Activated m_activated;
    bool m_subscribed = false;
    bool m_paused = false;
    AtspiFocusBatch m_batch;
    QStringList m_stormed;
    QTimer* m_gather;
    QTimer* m_resume;
    int m_count = 0;
    int m_handlings = 0;
    int m_storms = 0;
};

} // namespace vantro
