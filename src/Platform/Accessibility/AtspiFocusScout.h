#pragma once

#include "Platform/Accessibility/AccessibleElement.h"
#include "Platform/Accessibility/AtspiBus.h"

#include <QDBusMessage>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// Finds, without ever blocking the main thread, the focused field of an application that has
// not announced it: toolkits announce focus only once their bridge is up (a field focused at
// start-up is never announced), and some announce only the containers around the field. The
// scout walks the application's active window a level at a time on pending calls, each level's
// questions sent at once, and reports the deepest focused object that takes text (a password
// field too), as if the application had announced it. One scout per application at a time,
// each ending within `walkBound` and `walkLimit` objects; nothing happens when the
// application's announced focus is already a field.
//
// A scout that could not finish (the application let a question time out, had no active
// window yet, or the walk ran out of time or objects) is sent again, later each time, up to
// `retries` times: a program that starts slowly on a loaded machine is still starting when
// the first scouts come, and announces nothing afterwards for the field it focused at start.
class AtspiFocusScout final : public QObject {
    Q_OBJECT

public:
    using Found = std::function<void(const QString& application, const QString& path)>;

    static constexpr std::chrono::milliseconds walkBound { 3000 };
    static constexpr int walkLimit = 5000;
    // An unfinished scout comes again after `retryDelay`, twice as long each further time up
    // to `retryDelayCap`: about half a minute in all.
    static constexpr int retries = 6;
    static constexpr std::chrono::milliseconds retryDelay { 1000 };
    static constexpr std::chrono::milliseconds retryDelayCap { 8000 };

    AtspiFocusScout(AtspiBus& bus, Found found, QObject* parent = nullptr);
    ~AtspiFocusScout() override;

    // Scouts `application` after `delay`, unless a scout of it is already due or running.
    // `announced` are the paths it announced, most recent first: checked first.
    void schedule(
        const QString& application, std::chrono::milliseconds delay, std::function<QStringList()> announced);
    // Ends every scout; their answers are dropped.
    void stop();
    // Ends the scout of an application that left the bus.
    void forget(const QString& application);
    // How many scouts ran to their end (tests).
    int completed() const { return m_completed; }

private:
    struct Walk;
    using Answers = QList<std::optional<QDBusMessage>>;

    void due(
        const QString& application, std::chrono::milliseconds delay, std::function<QStringList()> announced);
    void begin(const QString& application);
    void checkAnnounced(const std::shared_ptr<Walk>& walk);
    void findWindow(const std::shared_ptr<Walk>& walk);
    void searchWindow(const std::shared_ptr<Walk>& walk, const AccessibleElement& window);
    void walkLevel(const std::shared_ptr<Walk>& walk, QList<AccessibleElement> level);
    void finish(const std::shared_ptr<Walk>& walk);
    bool current(const std::shared_ptr<Walk>& walk) const;
    // Sends every request at once; `done` receives the answers in order once all came.
    void ask(const std::shared_ptr<Walk>& walk, const QList<AtspiBus::Request>& requests,
        std::function<void(const Answers&)> done);

    AtspiBus& m_bus;
    Found m_found;
    QHash<QString, std::shared_ptr<Walk>> m_walks; // by application
    QHash<QString, QTimer*> m_due;
    QHash<QString, std::function<QStringList()>> m_announced;
    QHash<QString, int> m_retried; // by application: unfinished scouts sent again so far
    quint64 m_generation = 0;
    int m_completed = 0;
};

} // namespace vantro
