#include "Platform/Accessibility/AtspiFocusScout.h"

#include "Platform/Accessibility/AtspiObjectReader.h"
#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

#include <atspi/atspi-constants.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

const QString accessibleInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE);
const QString rootPath = QStringLiteral(ATSPI_DBUS_PATH_ROOT);
// One question may take this long; the application is slow, not hung, when it does.
constexpr std::chrono::milliseconds questionTimeout { 1000 };

QList<quint32> words(const std::optional<QDBusMessage>& reply)
{
    QList<quint32> result;
    if (reply && !reply->arguments().isEmpty())
        reply->arguments().first().value<QDBusArgument>() >> result;
    return result;
}

std::optional<quint32> role(const std::optional<QDBusMessage>& reply)
{
    if (!reply || reply->arguments().isEmpty())
        return std::nullopt;
    return reply->arguments().first().toUInt();
}

QList<AccessibleElement> elements(const std::optional<QDBusMessage>& reply)
{
    QList<AccessibleElement> result;
    if (!reply || reply->arguments().isEmpty())
        return result;
    for (const AccessibleElement& element : AtspiBus::references(reply->arguments().first())) {
        if (!element.busName.isEmpty() && element.path != QLatin1String(ATSPI_DBUS_PATH_NULL))
            result.append(element);
    }
    return result;
}

bool shown(const QList<quint32>& states)
{
    return hasAtspiState(states, ATSPI_STATE_SHOWING) || hasAtspiState(states, ATSPI_STATE_VISIBLE);
}

// A field the focus is in: it holds the focus, is on screen and takes text (a password field
// included; a terminal takes text without saying so).
bool isFocusedField(const QList<quint32>& states, std::optional<quint32> roleValue)
{
    return hasAtspiState(states, ATSPI_STATE_FOCUSED) && shown(states)
        && !hasAtspiState(states, ATSPI_STATE_DEFUNCT)
        && (hasAtspiState(states, ATSPI_STATE_EDITABLE)
            || roleValue == static_cast<quint32>(ATSPI_ROLE_TERMINAL));
}

} // namespace

struct AtspiFocusScout::Walk {
    quint64 generation = 0;
    QString application;
    QStringList announced;
    std::function<QStringList()> announcedNow;
    QElapsedTimer started;
    QSet<QString> seen;
    std::optional<QString> field;
    // The application let a question time out: it is busy (loading a document, say), and the
    // walk ends; it is asked again a while later.
    bool busy = false;
    // The walk saw the window it was meant to see (or learnt the announced field is one).
    bool complete = false;
};

AtspiFocusScout::AtspiFocusScout(AtspiBus& bus, Found found, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_found(std::move(found))
{
}

AtspiFocusScout::~AtspiFocusScout() = default;

void AtspiFocusScout::schedule(
    const QString& application, std::chrono::milliseconds delay, std::function<QStringList()> announced)
{
    if (application.isEmpty() || m_walks.contains(application) || m_due.contains(application))
        return;
    // A new reason to look (an announcement, a window in front): the retries start afresh.
    m_retried.remove(application);
    due(application, delay, std::move(announced));
}

void AtspiFocusScout::due(
    const QString& application, std::chrono::milliseconds delay, std::function<QStringList()> announced)
{
    if (m_due.contains(application))
        return;
    m_announced.insert(application, std::move(announced));
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    m_due.insert(application, timer);
    connect(timer, &QTimer::timeout, this, [this, application, timer] {
        m_due.remove(application);
        timer->deleteLater();
        begin(application);
    });
    timer->start(delay);
}

void AtspiFocusScout::stop()
{
    ++m_generation;
    m_walks.clear();
    for (QTimer* timer : std::as_const(m_due)) {
        timer->stop();
        timer->deleteLater();
    }
    m_due.clear();
    m_announced.clear();
    m_retried.clear();
}

void AtspiFocusScout::forget(const QString& application)
{
    m_walks.remove(application);
    if (QTimer* timer = m_due.take(application)) {
        timer->stop();
        timer->deleteLater();
    }
    m_announced.remove(application);
    m_retried.remove(application);
}

bool AtspiFocusScout::current(const std::shared_ptr<Walk>& walk) const
{
    const auto running = m_walks.constFind(walk->application);
    return walk->generation == m_generation && running != m_walks.cend() && running->get() == walk.get()
        && !walk->busy && walk->started.elapsed() < walkBound.count() && walk->seen.size() < walkLimit;
}

void AtspiFocusScout::begin(const QString& application)
{
    auto walk = std::make_shared<Walk>();
    walk->generation = m_generation;
    walk->application = application;
    walk->announcedNow = m_announced.take(application);
    if (walk->announcedNow)
        walk->announced = walk->announcedNow();
    walk->started.start();
    m_walks.insert(application, walk);
    checkAnnounced(walk);
}

void AtspiFocusScout::checkAnnounced(const std::shared_ptr<Walk>& walk)
{
    if (walk->announced.isEmpty()) {
        findWindow(walk);
        return;
    }
    QList<AtspiBus::Request> requests;
    for (const QString& path : std::as_const(walk->announced)) {
        requests.append({ { walk->application, path }, accessibleInterface, u"GetState"_s, {} });
        requests.append({ { walk->application, path }, accessibleInterface, u"GetRole"_s, {} });
    }
    ask(walk, requests, [this, walk](const Answers& answers) {
        for (qsizetype i = 0; i + 1 < answers.size(); i += 2) {
            // What the application announced is a field: nothing to find.
            if (isFocusedField(words(answers[i]), role(answers[i + 1]))) {
                walk->complete = true;
                finish(walk);
                return;
            }
        }
        findWindow(walk);
    });
}

void AtspiFocusScout::findWindow(const std::shared_ptr<Walk>& walk)
{
    ask(walk, { { { walk->application, rootPath }, accessibleInterface, u"GetChildren"_s, {} } },
        [this, walk](const Answers& answers) {
            const QList<AccessibleElement> windows = elements(answers.value(0));
            QList<AtspiBus::Request> requests;
            for (const AccessibleElement& window : windows)
                requests.append({ window, accessibleInterface, u"GetState"_s, {} });
            ask(walk, requests, [this, walk, windows](const Answers& states) {
                for (qsizetype i = 0; i < windows.size(); ++i) {
                    if (hasAtspiState(words(states[i]), ATSPI_STATE_ACTIVE)) {
                        searchWindow(walk, windows[i]);
                        return;
                    }
                }
                finish(walk);
            });
        });
}

void AtspiFocusScout::searchWindow(const std::shared_ptr<Walk>& walk, const AccessibleElement& window)
{
    ask(walk, { { window, accessibleInterface, u"GetInterfaces"_s, {} } },
        [this, walk, window](const Answers& answers) {
            const QStringList interfaces = answers.value(0) && !answers[0]->arguments().isEmpty()
                ? answers[0]->arguments().first().toStringList()
                : QStringList {};
            if (!interfaces.contains(QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION))) {
                walkLevel(walk, { window });
                return;
            }
            // The toolkit answers for the whole window at once.
            ask(walk,
                { { window, QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION), u"GetMatches"_s,
                    AtspiObjectReader::focusedObjectsQuery() } },
                [this, walk, window](const Answers& matches) {
                    if (!matches.value(0)) {
                        walkLevel(walk, { window });
                        return;
                    }
                    const QList<AccessibleElement> focused = elements(matches[0]);
                    QList<AtspiBus::Request> requests;
                    for (const AccessibleElement& element : focused) {
                        requests.append({ element, accessibleInterface, u"GetState"_s, {} });
                        requests.append({ element, accessibleInterface, u"GetRole"_s, {} });
                    }
                    ask(walk, requests, [this, walk, focused](const Answers& answers) {
                        // In tree order: the last field is the deepest.
                        for (qsizetype i = 0; i < focused.size(); ++i) {
                            if (isFocusedField(words(answers[2 * i]), role(answers[2 * i + 1])))
                                walk->field = focused[i].path;
                        }
                        walk->complete = !walk->busy;
                        finish(walk);
                    });
                });
        });
}

void AtspiFocusScout::walkLevel(const std::shared_ptr<Walk>& walk, QList<AccessibleElement> level)
{
    QList<AccessibleElement> current;
    for (const AccessibleElement& element : level) {
        if (element.busName == walk->application && !walk->seen.contains(element.path)) {
            walk->seen.insert(element.path);
            current.append(element);
        }
    }
    if (current.isEmpty()) {
        // Nothing left below: the window was walked whole.
        walk->complete = !walk->busy;
        finish(walk);
        return;
    }
    QList<AtspiBus::Request> requests;
    for (const AccessibleElement& element : current)
        requests.append({ element, accessibleInterface, u"GetState"_s, {} });
    ask(walk, requests, [this, walk, current](const Answers& answers) {
        QList<AtspiBus::Request> next;
        QList<qsizetype> focusedWithoutEdit;
        QList<AccessibleElement> onScreen;
        std::optional<AccessibleElement> below;
        for (qsizetype i = 0; i < current.size(); ++i) {
            const QList<quint32> states = words(answers[i]);
            // Only objects on screen hold the focus a person sees.
            if (!shown(states))
                continue;
            onScreen.append(current[i]);
            if (isFocusedField(states, std::nullopt)) {
                // A level deeper than any field found before: the walk goes on below it only.
                walk->field = current[i].path;
                below = current[i];
            } else if (hasAtspiState(states, ATSPI_STATE_FOCUSED)) {
                focusedWithoutEdit.append(i);
            }
        }
        const QList<AccessibleElement> parents = below ? QList<AccessibleElement> { *below } : onScreen;
        for (const AccessibleElement& parent : parents)
            next.append({ parent, accessibleInterface, u"GetChildren"_s, {} });
        // A focused object that does not say it takes text may be a terminal.
        const qsizetype children = next.size();
        for (const qsizetype i : focusedWithoutEdit)
            next.append({ current[i], accessibleInterface, u"GetRole"_s, {} });
        ask(walk, next, [this, walk, current, focusedWithoutEdit, children](const Answers& answers) {
            for (qsizetype k = 0; k < focusedWithoutEdit.size(); ++k) {
                if (role(answers[children + k]) == static_cast<quint32>(ATSPI_ROLE_TERMINAL))
                    walk->field = current[focusedWithoutEdit[k]].path;
            }
            QList<AccessibleElement> level;
            for (qsizetype k = 0; k < children; ++k)
                level.append(elements(answers[k]));
            walkLevel(walk, level);
        });
    });
}

void AtspiFocusScout::finish(const std::shared_ptr<Walk>& walk)
{
    const auto running = m_walks.constFind(walk->application);
    if (running == m_walks.cend() || running->get() != walk.get() || walk->generation != m_generation)
        return;
    m_walks.remove(walk->application);
    ++m_completed;
    if (walk->field) {
        m_retried.remove(walk->application);
    } else if (!walk->complete) {
        // Busy, without an active window yet, or out of time: it is asked again later.
        int& retried = m_retried[walk->application];
        if (retried < retries) {
            const auto delay = std::min(retryDelayCap, retryDelay * (1 << retried));
            ++retried;
            due(walk->application, delay, walk->announcedNow);
        }
    }
    if (walk->field)
        m_found(walk->application, *walk->field);
}

void AtspiFocusScout::ask(const std::shared_ptr<Walk>& walk, const QList<AtspiBus::Request>& requests,
    std::function<void(const Answers&)> done)
{
    if (!current(walk)) {
        // Out of time, out of objects, or replaced: what was found so far is the answer.
        finish(walk);
        return;
    }
    struct Pending {
        Answers answers;
        qsizetype remaining = 0;
        std::function<void(const Answers&)> done;
    };
    auto pending = std::make_shared<Pending>();
    pending->answers.resize(requests.size());
    pending->remaining = requests.size();
    pending->done = std::move(done);
    const auto arrived = [this, walk, pending] {
        if (--pending->remaining == 0 && current(walk))
            pending->done(pending->answers);
        else if (pending->remaining == 0)
            finish(walk);
    };
    if (requests.isEmpty()) {
        // Answered on the next turn, like any other.
        ++pending->remaining;
        QTimer::singleShot(0, this, arrived);
        return;
    }
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const std::optional<QDBusPendingCall> call = m_bus.send(requests[i], questionTimeout);
        if (!call) {
            QTimer::singleShot(0, this, arrived);
            continue;
        }
        auto* watcher = new QDBusPendingCallWatcher(*call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [walk, pending, arrived, i](QDBusPendingCallWatcher* finished) {
                const QDBusMessage reply = finished->reply();
                if (reply.errorName() == "org.freedesktop.DBus.Error.NoReply"_L1
                    || reply.errorName() == "org.freedesktop.DBus.Error.Timeout"_L1)
                    walk->busy = true;
                pending->answers[i] = AtspiBus::read(reply);
                finished->deleteLater();
                arrived();
            });
    }
}

} // namespace vantro
