#include "Platform/Accessibility/AtspiFocusScout.h"

#include "Platform/Accessibility/AtspiObjectReader.h"
#include "Platform/Accessibility/AtspiRoleMapping.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QThreadPool>

#include <atspi/atspi-constants.h>

#include <unistd.h>

namespace vantro {

using namespace Qt::StringLiterals;

namespace {

const QString accessibleInterface = QStringLiteral(ATSPI_DBUS_INTERFACE_ACCESSIBLE);
const QString rootPath = QStringLiteral(ATSPI_DBUS_PATH_ROOT);
// One question may take this long; the application is slow, not hung, when it does.
constexpr std::chrono::milliseconds questionTimeout { 1000 };
// The focused objects a query asks for: the chain from the window down to the field is short.
constexpr int matchLimit = 32;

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

QStringList interfaceNames(const std::optional<QDBusMessage>& reply)
{
    return reply && !reply->arguments().isEmpty() ? reply->arguments().first().toStringList() : QStringList {};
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
    // Objects it may still look at: the children of its levels and the matches of its query.
    qsizetype budget = walkLimit;
    // The walk did not see everything it was answered (more objects than the budget, an
    // answer too long).
    bool cutShort = false;
    std::optional<QString> field;
    // The application let a question time out: it is busy (loading a document, say), and the
    // walk ends; it is asked again a while later.
    bool busy = false;
    // The walk saw the window it was meant to see (or learnt the announced field is one).
    bool complete = false;
};

AtspiFocusScout::AtspiFocusScout(AtspiBus& bus, Found found, MayHoldFocus mayHoldFocus, QObject* parent)
    : QObject(parent)
    , m_bus(bus)
    , m_found(std::move(found))
    , m_mayHoldFocus(std::move(mayHoldFocus))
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
    // The questions of the walks just ended are of no use to anyone.
    m_waiting.clear();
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
    std::erase_if(m_waiting, [&](const Question& question) { return question.walk->application == application; });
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
        && !walk->busy && walk->started.elapsed() < walkBound.count();
}

void AtspiFocusScout::hold(bool held)
{
    m_held = held;
    if (!held)
        pump();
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
    checkWindowOwner(walk);
}

QList<AccessibleElement> AtspiFocusScout::elements(const std::shared_ptr<Walk>& walk,
    const std::optional<QDBusMessage>& reply, const QString& method, qsizetype limit, qsizetype floodAbove)
{
    QList<AccessibleElement> result;
    if (!reply || reply->arguments().isEmpty())
        return result;
    // One more than is used is read, to learn whether the answer held more; past what no look
    // can use, nothing more is read, and the question is not asked of the application again.
    const QList<AccessibleElement> references
        = AtspiBus::references(reply->arguments().first(), std::min(limit, floodAbove) + 1);
    if (references.size() > floodAbove)
        m_bus.flooded(walk->application, method);
    if (references.size() > limit)
        walk->cutShort = true;
    for (const AccessibleElement& element : references.first(std::clamp<qsizetype>(limit, 0, references.size()))) {
        if (!element.busName.isEmpty() && element.path != QLatin1String(ATSPI_DBUS_PATH_NULL))
            result.append(element);
    }
    return result;
}

void AtspiFocusScout::checkWindowOwner(const std::shared_ptr<Walk>& walk)
{
    if (!m_mayHoldFocus) {
        checkAnnounced(walk);
        return;
    }
    ask(walk, { AtspiBus::daemonRequest(u"GetConnectionUnixProcessID"_s, { walk->application }) },
        [this, walk](const Answers& answers) {
            const std::optional<QDBusMessage>& reply = answers.value(0);
            if (!reply || reply->arguments().isEmpty()) {
                finish(walk);
                return;
            }
            const auto process = static_cast<qint32>(reply->arguments().first().toUInt());
            // Our own process is never asked: Qt's bridge answers on our main thread. It is not
            // looked at again either.
            const bool own = process == static_cast<qint32>(::getpid());
            // A program without a window the focus could be in (a service in the background, a
            // program whose window is not up yet) is not walked; it is looked at again later.
            if (m_mayHoldFocus(walk->application, process) && !own) {
                checkAnnounced(walk);
                return;
            }
            walk->complete = own;
            finish(walk);
        });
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
            const QList<AccessibleElement> windows = elements(walk, answers.value(0), u"GetChildren"_s, walk->budget, walkLimit);
            walk->budget -= windows.size();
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
            // An answer too long to be one was refused: the window is not walked blind.
            if (!answers.value(0) && m_bus.isFlooding(walk->application, u"GetInterfaces"_s)) {
                walk->cutShort = true;
                finish(walk);
                return;
            }
            const QStringList interfaces = interfaceNames(answers.value(0));
            if (!interfaces.contains(QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION))) {
                walkLevel(walk, { window });
                return;
            }
            // The toolkit answers for the whole window at once: a few focused objects are asked
            // for, and no more are read whatever it answers.
            QList<QVariant> query = AtspiObjectReader::focusedObjectsQuery();
            query[2] = matchLimit;
            ask(walk, { { window, QStringLiteral(ATSPI_DBUS_INTERFACE_COLLECTION), u"GetMatches"_s, query } },
                [this, walk, window](const Answers& matches) {
                    if (!matches.value(0)) {
                        walkLevel(walk, { window });
                        return;
                    }
                    const QList<AccessibleElement> focused
                        = elements(walk, matches[0], u"GetMatches"_s, std::min<qsizetype>(matchLimit, walk->budget), matchLimit);
                    walk->budget -= focused.size();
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
        if (element.busName != walk->application || walk->seen.contains(element.path))
            continue;
        if (walk->budget <= 0) {
            // The rest of the window is not looked at: the walk did not see it whole.
            walk->cutShort = true;
            break;
        }
        --walk->budget;
        walk->seen.insert(element.path);
        current.append(element);
    }
    if (current.isEmpty()) {
        // Nothing left below: the window was walked whole.
        walk->complete = !walk->busy;
        finish(walk);
        return;
    }
    auto state = std::make_shared<Level>();
    state->current = std::move(current);
    walkSlice(walk, state, 0);
}

void AtspiFocusScout::walkSlice(const std::shared_ptr<Walk>& walk, const std::shared_ptr<Level>& state, qsizetype from)
{
    if (from >= state->current.size()) {
        walkLevel(walk, std::move(state->next));
        return;
    }
    const QList<AccessibleElement> slice = state->current.mid(from, sliceSize);
    QList<AtspiBus::Request> requests;
    for (const AccessibleElement& element : slice)
        requests.append({ element, accessibleInterface, u"GetState"_s, {} });
    ask(walk, requests, [this, walk, state, slice, from](const Answers& answers) {
        QList<AtspiBus::Request> next;
        QList<qsizetype> focusedWithoutEdit;
        QList<AccessibleElement> onScreen;
        std::optional<AccessibleElement> below;
        for (qsizetype i = 0; i < slice.size(); ++i) {
            const QList<quint32> states = words(answers[i]);
            // Only objects on screen hold the focus a person sees.
            if (!shown(states))
                continue;
            onScreen.append(slice[i]);
            if (isFocusedField(states, std::nullopt)) {
                // A level deeper than any field found before: the walk goes on below it only.
                walk->field = slice[i].path;
                below = slice[i];
            } else if (hasAtspiState(states, ATSPI_STATE_FOCUSED)) {
                focusedWithoutEdit.append(i);
            }
        }
        if (below) {
            // What was gathered below the field's siblings is not walked.
            state->next.clear();
            state->belowField = true;
        }
        const QList<AccessibleElement> parents = below ? QList<AccessibleElement> { *below }
            : state->belowField                         ? QList<AccessibleElement> {}
                                                        : onScreen;
        for (const AccessibleElement& parent : parents)
            next.append({ parent, accessibleInterface, u"GetChildren"_s, {} });
        // A focused object that does not say it takes text may be a terminal.
        const qsizetype children = next.size();
        for (const qsizetype i : focusedWithoutEdit)
            next.append({ slice[i], accessibleInterface, u"GetRole"_s, {} });
        ask(walk, next, [this, walk, state, slice, from, focusedWithoutEdit, children](const Answers& answers) {
            for (qsizetype k = 0; k < focusedWithoutEdit.size(); ++k) {
                if (role(answers[children + k]) == static_cast<quint32>(ATSPI_ROLE_TERMINAL))
                    walk->field = slice[focusedWithoutEdit[k]].path;
            }
            for (qsizetype k = 0; k < children && state->next.size() <= walk->budget; ++k)
                state->next.append(elements(
                    walk, answers[k], u"GetChildren"_s, walk->budget + 1 - state->next.size(), walkLimit));
            walkSlice(walk, state, from + sliceSize);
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
    if (walk->cutShort) {
        // A window larger than the budget is as large the next time: no scout comes again for
        // it until a new reason to look does.
        walk->complete = true;
        m_bus.releaseMemorySoon();
    }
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
        m_waiting.push_back({ walk, requests[i],
            [walk, pending, arrived, i](const std::optional<QDBusMessage>& answer) {
                pending->answers[i] = answer;
                arrived();
            } });
    }
    pump();
}

void AtspiFocusScout::pump()
{
    // Answers given here may queue further questions: the loop below sends them too.
    if (m_pumping)
        return;
    m_pumping = true;
    while (!m_waiting.empty()) {
        if (!current(m_waiting.front().walk)) {
            // Its walk ended meanwhile: answered at once, without asking.
            const Question question = std::move(m_waiting.front());
            m_waiting.pop_front();
            question.answered(std::nullopt);
            continue;
        }
        if (m_held || m_inFlight >= inFlightLimit)
            break;
        const Question question = std::move(m_waiting.front());
        m_waiting.pop_front();
        const std::optional<QDBusPendingCall> call = m_bus.send(question.request, questionTimeout);
        if (!call) {
            question.answered(std::nullopt);
            continue;
        }
        ++m_inFlight;
        m_mostInFlight = std::max(m_mostInFlight, m_inFlight);
        auto* watcher = new QDBusPendingCallWatcher(*call, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, walk = question.walk, request = question.request, answered = question.answered](
                QDBusPendingCallWatcher* finished) {
                --m_inFlight;
                const QDBusMessage reply = finished->reply();
                finished->deleteLater();
                if (reply.errorName() == "org.freedesktop.DBus.Error.NoReply"_L1
                    || reply.errorName() == "org.freedesktop.DBus.Error.Timeout"_L1)
                    walk->busy = true;
                answered(m_bus.accept(request, reply));
                pump();
            });
    }
    m_pumping = false;
}

} // namespace vantro
