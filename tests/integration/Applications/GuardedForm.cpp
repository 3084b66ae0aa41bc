/*
 * Drives the same two-field form in two toolkits, a GTK program and a page in Chromium, and turns
 * what each logs into one record on the test's steady clock. Commands go out as signals to the
 * program or as messages through the page server, and each form answers with log lines. A reset
 * has to succeed before a log means anything: it marks where the current log begins and, for the
 * page, measures the distance between the two clocks. The start functions do a first reset
 * themselves. Each call of log() parses the lines again from that mark, so it reflects what has
 * arrived by then.
 */
#include "GuardedForm.h"

#include "DesktopApplicationHarness.h"
#include "DictationSteps.h"
#include "LoopbackPageServer.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>

namespace vantro::test {

using namespace std::chrono_literals;

// Keeps the fraction of a millisecond. On Linux this clock is the monotonic one, so the GTK
// program's stamps compare with it directly.
double steadyNow()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Looks at all the entries and not just the last, so text that was typed and then removed still
// counts. Entries for an emptied field do not.
bool GuardedForm::Log::secretTypedInto() const
{
    return std::any_of(secret.begin(), secret.end(), [](const auto& text) { return !text.second.isEmpty(); });
}

// Relies on `guarded` being in time order, so that the first match is the earliest. The text may
// be part of a longer one.
std::optional<double> GuardedForm::Log::firstHeld(const QString& text) const
{
    for (const auto& [at, held] : guarded) {
        if (held.contains(text))
            return at;
    }
    return std::nullopt;
}

bool GuardedForm::Log::everHeld(const QString& text) const
{
    return firstHeld(text).has_value();
}

namespace {

// The state a reset has to reach: the right field, not hiding its text, and already emptied. Focus
// alone could be read while the old text is still there.
bool focusedInPlainField(const FocusedField& field)
{
    return field.name == u"guarded field" && !field.secure && field.text.isEmpty();
}

QString sourceFile(const char* name)
{
    return QDir(qEnvironmentVariable("VANTRO_SOURCE_DIR"))
        .filePath(QStringLiteral("tests/integration/Applications/") + QLatin1String(name));
}

// The GTK program: signals drive it, and it writes its log to a file, each line stamped with
// the monotonic clock in nanoseconds.
class GtkForm final : public GuardedForm {
public:
    GtkForm(std::unique_ptr<TargetApplication> application, QString logPath)
        : m_application(std::move(application))
        , m_logPath(std::move(logPath))
    {
    }

    TargetApplication& application() override { return *m_application; }
    const char* toolkit() const override { return "GTK 3"; }
    // The program answers the look itself, after any move it made.
    double unseenMoveWindow() const override { return 25; }

    bool reset() override
    {
        if (!m_application->activate())
            return false;
        // Counted before the signal goes out, since RESET lines of earlier resets stay in the file
        // and would otherwise end the wait at once.
        const qsizetype before = lines().count(QStringLiteral("RESET"));
        signal(SIGUSR2);
        if (!DesktopApplicationHarness::waitFor([&] { return lines().count(QStringLiteral("RESET")) > before; }, 5s))
            return false;
        // Skips everything up to the RESET line: if that is the twelfth line, the mark is 12 and
        // log() begins with the thirteenth.
        m_from = lines().size();
        return m_application->waitForField(focusedInPlainField, 10s);
    }

    void moveFocus() override { signal(SIGUSR1); }

    // Waits for the form's confirmation, because a Control+V sent before the form is armed would
    // be handled without the stall.
    bool armStall() override
    {
        const qsizetype before = lines().count(QStringLiteral("ARMED"));
        signal(SIGHUP);
        return DesktopApplicationHarness::waitFor([&] { return lines().count(QStringLiteral("ARMED")) > before; }, 5s);
    }

    Log log() const override
    {
        Log log;
        // Empty parts are kept by this split, so a TEXT line for an emptied field still has its
        // five parts. Lines with another number of parts are ignored, RESET and ARMED among them.
        for (const QString& line : lines().mid(m_from)) {
            const QStringList parts = line.split(u' ');
            if (parts.size() == 5 && parts[0] == u"TEXT") {
                // The text is written in hex so that spaces and line breaks in it cannot split the
                // line: 6869 is "hi", and a stamp of 5000000 is 5 ms.
                const std::pair entry { milliseconds(parts[4]), QString::fromUtf8(QByteArray::fromHex(parts[2].toLatin1())) };
                (parts[1] == u"secret" ? log.secret : log.guarded).append(entry);
            } else if (parts.size() == 3 && parts[0] == u"MOVED") {
                log.moved = milliseconds(parts[2]);
            } else if (parts.size() == 6 && parts[0] == u"KEY") {
                Key key { parts[1], 0, milliseconds(parts[5]) };
                // The X server's clock is the monotonic one in milliseconds, cut to 32 bits: its
                // time of the key is the one nearest the handler's.
                const auto serverTime = static_cast<std::uint32_t>(parts[3].toULongLong());
                // Goes through 64 bits because converting a double that does not fit 32 bits is
                // undefined; the second cast then cuts the value as the X server does.
                const auto handledTime = static_cast<std::uint32_t>(static_cast<std::uint64_t>(key.handled));
                // The unsigned subtraction wraps, so the difference holds even when the server's
                // clock has just started over: handled at 5 and sent at 4294967290 gives 11.
                const auto lead = static_cast<std::int32_t>(handledTime - serverTime);
                // Handled at 100012.4 with a server time of 100000 gives a lead of 12 and a sent
                // time of 100000.4. A lead below 0 or from 5000 up is not believed, and the
                // handler's time stands in for it.
                key.sent = lead >= 0 && lead < 5000 ? key.handled - lead : key.handled;
                log.keys.append(key);
            } else if (parts.size() == 3 && parts[0] == u"STALLED") {
                log.stalledUntil = milliseconds(parts[2]);
            }
        }
        return log;
    }

private:
    static double milliseconds(const QString& nanoseconds) { return nanoseconds.toLongLong() / 1e6; }

    // Reads the whole file afresh each time. A file that cannot be opened gives no lines, so the
    // waits simply go on polling. Dropping empty parts keeps the final line break from counting as
    // a line, which m_from depends on.
    QStringList lines() const
    {
        QFile file(m_logPath);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                              : QStringList {};
    }

    // The result of kill is not looked at; in reset and armStall a signal that did not arrive
    // shows as a wait that times out.
    void signal(int number) { ::kill(static_cast<pid_t>(m_application->windowProcess()), number); }

    std::unique_ptr<TargetApplication> m_application;
    QString m_logPath;
    // Index of the first line that belongs to the current log; set by reset.
    qsizetype m_from = 0;
};

// The page in Chromium: commands go out on the page's event stream, and the page posts its
// lines stamped with its own clock (performance.now()). The page's clock is put on the
// test's by the moment its "RESET" line arrived, a local request's few milliseconds late.
class ChromiumForm final : public GuardedForm {
public:
    ChromiumForm(std::unique_ptr<TargetApplication> application, LoopbackPageServer& server)
        : m_application(std::move(application))
        , m_server(server)
    {
    }

    TargetApplication& application() override { return *m_application; }
    const char* toolkit() const override { return "Chromium"; }
    // The browser answers from its copy of the page's tree, which the page updates a frame or
    // a few later.
    double unseenMoveWindow() const override { return 75; }

    bool reset() override
    {
        if (!m_application->activate())
            return false;
        // Taken before the command goes out, so that only a RESET line that answers this command
        // can end the wait.
        const qsizetype from = m_server.lines().size();
        if (!m_server.send("reset"))
            return false;
        std::optional<double> offset;
        const bool reset = runUntil(
            [&] {
                for (const auto& line : m_server.lines().mid(from)) {
                    // A RESET line stamped 1200 that arrives at 50000 gives an offset of 48800; a
                    // later page time of 1500 then becomes 50300.
                    if (line.text.startsWith("RESET "))
                        offset = arrival(line.arrived) - line.text.mid(6).toDouble();
                }
                return offset.has_value();
            },
            10s);
        if (!reset)
            return false;
        // Mark and offset change together and only after the page has answered, so a failed reset
        // leaves the former pair intact. The mark lies before the RESET line, which keeps lines
        // that overtook it on the way.
        m_from = from;
        m_offset = *offset;
        return m_application->waitForField(focusedInPlainField, 10s);
    }

    // Does not wait: when the focus moved is learned from the page's MOVED line.
    void moveFocus() override { m_server.send("move"); }

    bool armStall() override
    {
        const qsizetype from = m_server.lines().size();
        return m_server.send("stall") && m_server.said(from, "ARMED", 10s);
    }

    Log log() const override
    {
        Log log;
        for (const auto& line : m_server.lines().mid(m_from)) {
            const QString text = QString::fromUtf8(line.text);
            const QStringList parts = text.split(u' ');
            if (parts.size() >= 3 && parts[0] == u"TEXT") {
                // The text comes last and unencoded, so everything after the third space belongs
                // to it: "TEXT guarded 1200 a b" holds "a b". With only three parts the field was
                // empty.
                const std::pair entry { onTestClock(parts[2]), text.section(u' ', 3) };
                (parts[1] == u"secret" ? log.secret : log.guarded).append(entry);
            } else if (parts.size() == 2 && parts[0] == u"MOVED") {
                log.moved = onTestClock(parts[1]);
            } else if (parts.size() == 6 && parts[0] == u"KEY") {
                // The page calls the plain field "first" in its key lines; it is renamed so that
                // both forms report the same names.
                log.keys.append({ parts[1] == u"first" ? QStringLiteral("guarded") : parts[1], onTestClock(parts[3]),
                    onTestClock(parts[5]) });
            } else if (parts.size() == 2 && parts[0] == u"STALLED") {
                log.stalledUntil = onTestClock(parts[1]);
            }
        }
        // The page's requests may arrive out of order; its own clock orders them.
        const auto byTime = [](const auto& a, const auto& b) { return a.first < b.first; };
        // guardedNow takes the last entry and firstHeld the first match, so both need this order.
        // The sort is stable, so texts with equal stamps stay in the order they arrived.
        std::stable_sort(log.guarded.begin(), log.guarded.end(), byTime);
        std::stable_sort(log.secret.begin(), log.secret.end(), byTime);
        return log;
    }

private:
    static double arrival(std::chrono::steady_clock::time_point at)
    {
        return std::chrono::duration<double, std::milli>(at.time_since_epoch()).count();
    }

    // Meaningful only after a successful reset, as the offset is 0 until then.
    double onTestClock(const QString& pageTime) const { return pageTime.toDouble() + m_offset; }

    std::unique_ptr<TargetApplication> m_application;
    LoopbackPageServer& m_server;
    qsizetype m_from = 0;
    double m_offset = 0;
};

} // namespace

std::unique_ptr<GuardedForm> GuardedForm::startGtk(const QString& logPath)
{
    std::unique_ptr<TargetApplication> application = startInstalledApplication(
        // The system's own interpreter, the one its GTK bindings are installed for.
        { QStringLiteral("/usr/bin/python3"),
            { sourceFile("guard_window.py"), QStringLiteral("Guarded form"), logPath }, {},
            QStringLiteral("^Guarded form$") },
        60s);
    if (!application)
        return nullptr;
    auto form = std::make_unique<GtkForm>(std::move(application), logPath);
    // A failed first reset is recorded as a test failure, but the form is still returned; null
    // means only that the program did not start.
    EXPECT_TRUE(form->reset()) << "the form's plain field never took the focus";
    return form;
}

std::unique_ptr<GuardedForm> GuardedForm::startChromium(LoopbackPageServer& server, const QString& profile)
{
    QFile page(sourceFile("guarded_fields.html"));
    if (!page.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "the form's page cannot be read";
        return nullptr;
    }
    // Has to come before the browser starts, because the browser opens this address as it
    // launches.
    server.serve("/form.html", page.readAll());
    std::unique_ptr<TargetApplication> application = startInstalledApplication(
        { QStringLiteral("chromium"), chromiumArguments(profile, server.url("/form.html")), {},
            QStringLiteral("^Guarded fields") },
        120s);
    if (!application)
        return nullptr;
    // Commands reach the page only over its event stream, so the first reset must wait until the
    // page has opened it.
    if (!runUntil([&] { return server.listeners() > 0; }, 30s)) {
        ADD_FAILURE() << "the page never listened";
        return nullptr;
    }
    auto form = std::make_unique<ChromiumForm>(std::move(application), server);
    EXPECT_TRUE(form->reset()) << "the page's plain field never took the focus";
    return form;
}

} // namespace vantro::test
