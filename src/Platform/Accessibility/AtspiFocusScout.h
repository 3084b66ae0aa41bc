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
#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace vantro {

// Finds, without ever blocking its thread, the focused field of an application that has
// not announced it: toolkits announce focus only once their bridge is up (a field focused at
// start-up is never announced), and some announce only the containers around the field. The
// scout walks the application's active window a level at a time on pending calls, each level's
// questions sent at once, and reports the deepest focused object that takes text (a password
// field too), as if the application had announced it. One scout per application at a time,
// each ending within `walkBound`; nothing happens when the application's announced focus is
// already a field.
//
// A scout is bounded in what it asks as well as in time, so that no application can make it
// flood the bus: all scouts together keep at most `inFlightLimit` questions in flight, the
// rest waiting their turn; one scout looks at `walkLimit` objects at most, the children of
// each level and the matches of a query counted against the same budget (a query asks for
// `AtspiObjectReader::focusedMatchLimit` matches and no more is read, whatever the
// application sends); answers of more than `AtspiBus::answerCharacterLimit` characters count
// as none (AtspiBus::accept measures every answer). A question an application answered with
// more than any look can use (more objects than a whole walk may see, more focused objects than
// were asked for, an answer too long) is marked as one it floods us with (AtspiBus::flooded),
// and not asked of it for a while; the heap such answers grew is handed back.
// No question is sent while a capture or a check before a paste runs (`hold`): theirs come
// first. An application is visited only while one of its processes owns a window that could
// hold the focus: one without a window (a background service) is never walked, and one of our
// own process never is (Qt's bridge would answer every question on our main thread).
//
// A scout that could not finish (the application let a question time out, had no active
// window yet, or the walk ran out of time or objects) is sent again, later each time, up to
// `retries` times: a program that starts slowly on a loaded machine is still starting when
// the first scouts come, and announces nothing afterwards for the field it focused at start.
class AtspiFocusScout final : public QObject {
    Q_OBJECT

public:
    using Found = std::function<void(const QString& application, const QString& path)>;
    // Whether the application, served by `process`, has a window that could hold the focus.
    using MayHoldFocus = std::function<bool(const QString& application, qint32 process)>;

    static constexpr std::chrono::milliseconds walkBound { 3000 };
    static constexpr int walkLimit = 600;
    static constexpr int inFlightLimit = 24;
    static constexpr qsizetype sliceSize = 64;
    // An unfinished scout comes again after `retryDelay`, twice as long each further time up
    // to `retryDelayCap`: about half a minute in all.
    static constexpr int retries = 6;
    static constexpr std::chrono::milliseconds retryDelay { 1000 };
    static constexpr std::chrono::milliseconds retryDelayCap { 8000 };

    AtspiFocusScout(AtspiBus& bus, Found found, MayHoldFocus mayHoldFocus, QObject* parent = nullptr);
    ~AtspiFocusScout() override;

    // Scouts `application` after `delay`, unless a scout of it is already due or running.
    // `announced` are the paths it announced, most recent first: checked first.
    void schedule(
        const QString& application, std::chrono::milliseconds delay, std::function<QStringList()> announced);
    // Ends every scout; their answers are dropped.
    void stop();
    // Ends the scout of an application that left the bus.
    void forget(const QString& application);
    // While held, no question is sent; those due wait and go once it is released.
    void hold(bool held);
    // How many scouts ran to their end, and the most questions they had in flight at once (tests).
    int completed() const { return m_completed; }
    int mostInFlight() const { return m_mostInFlight; }

private:
    struct Walk;
    using Answers = QList<std::optional<QDBusMessage>>;

    void due(
        const QString& application, std::chrono::milliseconds delay, std::function<QStringList()> announced);
    void begin(const QString& application);
    void checkWindowOwner(const std::shared_ptr<Walk>& walk);
    // The first `limit` objects of an answer to `method` that lists them; an answer of more
    // than `floodAbove` marks the question as one the application floods us with.
    QList<AccessibleElement> elements(const std::shared_ptr<Walk>& walk, const std::optional<QDBusMessage>& reply,
        const QString& method, qsizetype limit, qsizetype floodAbove);
    void checkAnnounced(const std::shared_ptr<Walk>& walk);
    void findWindow(const std::shared_ptr<Walk>& walk);
    void searchWindow(const std::shared_ptr<Walk>& walk, const AccessibleElement& window);
    // A level of the walk: its objects, and the children gathered below them so far.
    struct Level {
        QList<AccessibleElement> current;
        QList<AccessibleElement> next;
        // A field was found on this level: only what lies below it is walked next.
        bool belowField = false;
    };
    void walkLevel(const std::shared_ptr<Walk>& walk, QList<AccessibleElement> level);
    // Asks about the `sliceSize` objects of the level from `from`, then the next slice: each
    // answer then costs the thread little, however wide the level.
    void walkSlice(const std::shared_ptr<Walk>& walk, const std::shared_ptr<Level>& state, qsizetype from);
    void finish(const std::shared_ptr<Walk>& walk);
    bool current(const std::shared_ptr<Walk>& walk) const;
    // Queues every request; `done` receives the answers in order once all came.
    void ask(const std::shared_ptr<Walk>& walk, const QList<AtspiBus::Request>& requests,
        std::function<void(const Answers&)> done);
    // Sends what is queued while fewer than `inFlightLimit` questions are in flight.
    void pump();

    struct Question {
        std::shared_ptr<Walk> walk;
        AtspiBus::Request request;
        std::function<void(const std::optional<QDBusMessage>&)> answered;
    };

    AtspiBus& m_bus;
    Found m_found;
    MayHoldFocus m_mayHoldFocus;
    std::deque<Question> m_waiting;
    int m_inFlight = 0;
    int m_mostInFlight = 0;
    bool m_held = false;
    bool m_pumping = false;
    QHash<QString, std::shared_ptr<Walk>> m_walks; // by application
    QHash<QString, QTimer*> m_due;
    QHash<QString, std::function<QStringList()>> m_announced;
    QHash<QString, int> m_retried; // by application: unfinished scouts sent again so far
    quint64 m_generation = 0;
    int m_completed = 0;
};

} // namespace vantro
