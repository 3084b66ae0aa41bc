// Start-up and idle memory of two programs side by side on the X display in $DISPLAY:
//
//   bench_first_window [-n RUNS] [--idle SECONDS] PROGRAM_A PROGRAM_B
//
// Each run starts the program and times it from the fork to the first MapNotify of a top-level
// window of its own (its _NET_WM_PID) at least 700 pixels wide, so a tray icon does not count,
// and reads the processor time the program had used by then.
// It then leaves the program idle for --idle seconds, reads its resident and proportional set
// sizes from /proc/PID/smaps_rollup and ends it with SIGTERM (SIGKILL after 10 s). The programs
// run in turn, A B A B ..., after one warm-up run each, and the A/B ratio of the first window is
// taken pair by pair, so a drift in the machine's speed does not skew it. Run it inside a private
// desktop (tests/integration/desktop-session) so the application finds its session services.
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Sample {
    double firstWindowMs = 0;
    // User and system time of all its threads until then: on a busy machine the wall time
    // includes waiting for a processor, this does not.
    double cpuMs = 0;
    double rssMiB = 0;
    double pssMiB = 0;
};

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : XCB_ATOM_NONE;
    std::free(reply);
    return atom;
}

bool isMainWindowOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t pidAtom, pid_t pid)
{
    xcb_get_property_reply_t* property = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    bool ours = property != nullptr && xcb_get_property_value_length(property) == 4
        && *static_cast<std::uint32_t*>(xcb_get_property_value(property)) == static_cast<std::uint32_t>(pid);
    std::free(property);
    if (!ours)
        return false;
    xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    ours = geometry != nullptr && geometry->width >= 700;
    std::free(geometry);
    return ours;
}

double cpuTimeOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command name, which is in parentheses and may hold spaces.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    double ticks = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index == 14 || index == 15)
            ticks += std::atof(field.c_str());
    }
    return ticks * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Resident and proportional set sizes in MiB.
std::pair<double, double> memoryOf(pid_t pid)
{
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string header; // the address range of the whole
    std::getline(rollup, header);
    double rss = 0;
    double pss = 0;
    std::string key;
    double kib = 0;
    std::string unit;
    while (rollup >> key >> kib >> unit) {
        if (key == "Rss:")
            rss = kib / 1024;
        else if (key == "Pss:")
            pss = kib / 1024;
    }
    return { rss, pss };
}

void stop(pid_t pid)
{
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < deadline) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

std::optional<Sample> runOnce(
    xcb_connection_t* connection, xcb_atom_t pidAtom, const char* program, double idleSeconds)
{
    while (xcb_generic_event_t* stale = xcb_poll_for_event(connection))
        std::free(stale);
    const auto started = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return std::nullopt;
    if (pid == 0) {
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::optional<Sample> sample;
    const auto deadline = started + std::chrono::seconds(30);
    pollfd descriptor { xcb_get_file_descriptor(connection), POLLIN, 0 };
    while (!sample && Clock::now() < deadline) {
        xcb_generic_event_t* event = xcb_poll_for_event(connection);
        if (event == nullptr) {
            poll(&descriptor, 1, 50);
            continue;
        }
        if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
            const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
            const auto mapped = Clock::now();
            if (isMainWindowOf(connection, map->window, pidAtom, pid))
                sample = Sample { std::chrono::duration<double, std::milli>(mapped - started).count(),
                    cpuTimeOf(pid), 0, 0 };
        }
        std::free(event);
    }
    if (sample) {
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        std::tie(sample->rssMiB, sample->pssMiB) = memoryOf(pid);
    }
    stop(pid);
    return sample;
}

struct Spread {
    double min, median, max;
};

Spread spread(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return { values.front(), median, values.back() };
}

void printRow(const char* label, const Spread& a, const Spread& b, const char* unit)
{
    std::printf("%-22s %9.1f %9.1f %9.1f   %9.1f %9.1f %9.1f  %s\n", label, a.min, a.median, a.max, b.min,
        b.median, b.max, unit);
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 7;
    double idleSeconds = 5;
    std::vector<const char*> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-n") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--idle") == 0 && i + 1 < argc)
            idleSeconds = std::max(0.0, std::atof(argv[++i]));
        else
            programs.push_back(argv[i]);
    }
    if (programs.size() != 2) {
        std::fprintf(stderr, "usage: %s [-n RUNS] [--idle SECONDS] PROGRAM_A PROGRAM_B\n", argv[0]);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
    const xcb_atom_t pidAtom = internAtom(connection, "_NET_WM_PID");
    xcb_flush(connection);

    std::vector<Sample> samples[2];
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    for (int run = -1; run < runs; ++run) {
        std::optional<Sample> pair[2];
        for (int which = 0; which < 2; ++which) {
            pair[which] = runOnce(connection, pidAtom, programs[which], run < 0 ? 0.5 : idleSeconds);
            if (!pair[which]) {
                std::fprintf(stderr, "%s showed no window within 30 s\n", programs[which]);
                return 1;
            }
        }
        if (run < 0)
            continue; // warm-up: caches and the first-run files of the application
        samples[0].push_back(*pair[0]);
        samples[1].push_back(*pair[1]);
        ratios.push_back(pair[0]->firstWindowMs / pair[1]->firstWindowMs);
        if (pair[1]->cpuMs > 0)
            cpuRatios.push_back(pair[0]->cpuMs / pair[1]->cpuMs);
    }

    const auto column = [&](int which, double Sample::*field) {
        std::vector<double> values;
        for (const Sample& sample : samples[which])
            values.push_back(sample.*field);
        return spread(values);
    };
    std::printf("A = %s\nB = %s\n%d runs each after one warm-up, %.1f s idle\n", programs[0], programs[1],
        runs, idleSeconds);
    std::printf(
        "%-22s %9s %9s %9s   %9s %9s %9s\n", "", "A min", "A median", "A max", "B min", "B median", "B max");
    printRow("first window", column(0, &Sample::firstWindowMs), column(1, &Sample::firstWindowMs), "ms");
    printRow("CPU to first window", column(0, &Sample::cpuMs), column(1, &Sample::cpuMs), "ms");
    printRow("RSS after idle", column(0, &Sample::rssMiB), column(1, &Sample::rssMiB), "MiB");
    printRow("PSS after idle", column(0, &Sample::pssMiB), column(1, &Sample::pssMiB), "MiB");
    const Spread ratio = spread(ratios);
    std::printf("first window A/B, pair by pair: min %.2f median %.2f max %.2f\n", ratio.min, ratio.median,
        ratio.max);
    if (!cpuRatios.empty()) {
        const Spread cpu = spread(cpuRatios);
        std::printf("CPU to first window A/B, pair by pair: min %.2f median %.2f max %.2f\n", cpu.min,
            cpu.median, cpu.max);
    }
    xcb_disconnect(connection);
    return 0;
}
