// Wake-ups of an idle program, thread by thread:
//
//   bench_idle_wakeups [--settle SECONDS] [--seconds SECONDS] PID
//   bench_idle_wakeups [--settle SECONDS] [--seconds SECONDS] -- PROGRAM [ARGUMENT...]
//
// Watches a running process, or starts PROGRAM and watches it, leaves it alone for --settle
// seconds (10), then counts every thread's context switches over --seconds (20): a thread that
// wakes gives up the processor again when it sleeps, so the count is its wake-ups. Prints one
// line per thread (name, id, wake-ups), the threads that came and went, and the total a second.
// A program it started is ended with SIGTERM afterwards. Run the application inside a private
// desktop (tests/integration/desktop-session) with the facilities it finds at a user's desktop.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

struct Thread {
    std::string name;
    long long switches = 0;
};

std::map<long, Thread> threadsOf(pid_t pid)
{
    std::map<long, Thread> threads;
    std::error_code error;
    const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& entry : std::filesystem::directory_iterator(tasks, error)) {
        std::ifstream status(entry.path() / "status");
        Thread thread;
        for (std::string line; std::getline(status, line);) {
            const auto value = [&line] { return line.substr(line.find(':') + 1); };
            if (line.rfind("Name:", 0) == 0) {
                const std::string name = value();
                const std::size_t start = name.find_first_not_of(" \t");
                thread.name = start == std::string::npos ? std::string() : name.substr(start);
            } else if (line.rfind("voluntary_ctxt_switches:", 0) == 0
                || line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                thread.switches += std::atoll(value().c_str());
            }
        }
        if (status.eof())
            threads.emplace(std::atol(entry.path().filename().c_str()), thread);
    }
    return threads;
}

int usage()
{
    std::fprintf(stderr,
        "usage: bench_idle_wakeups [--settle SECONDS] [--seconds SECONDS] PID\n"
        "       bench_idle_wakeups [--settle SECONDS] [--seconds SECONDS] -- PROGRAM [ARGUMENT...]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    int settle = 10;
    int seconds = 20;
    pid_t pid = 0;
    bool started = false;
    int index = 1;
    for (; index < argc; ++index) {
        const std::string argument = argv[index];
        if ((argument == "--settle" || argument == "--seconds") && index + 1 < argc)
            (argument == "--settle" ? settle : seconds) = std::atoi(argv[++index]);
        else if (argument == "--")
            break;
        else if (index == argc - 1)
            pid = static_cast<pid_t>(std::atol(argv[index]));
        else
            return usage();
    }
    if (index < argc - 1 && std::strcmp(argv[index], "--") == 0) {
        pid = fork();
        if (pid == 0) {
            execvp(argv[index + 1], argv + index + 1);
            std::perror("exec");
            _exit(127);
        }
        started = pid > 0;
    }
    if (pid <= 0 || seconds <= 0 || settle < 0)
        return usage();

    std::this_thread::sleep_for(std::chrono::seconds(settle));
    const std::map<long, Thread> before = threadsOf(pid);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    const std::map<long, Thread> after = threadsOf(pid);
    if (after.empty()) {
        std::fprintf(stderr, "process %d is gone\n", static_cast<int>(pid));
        return 1;
    }

    long long total = 0;
    std::printf("%-16s %8s %9s\n", "thread", "id", "wake-ups");
    for (const auto& [id, thread] : after) {
        const auto earlier = before.find(id);
        const long long woke = thread.switches - (earlier != before.end() ? earlier->second.switches : 0);
        total += woke;
        std::printf("%-16s %8ld %9lld%s\n", thread.name.c_str(), id, woke, earlier == before.end() ? " (new)" : "");
    }
    for (const auto& [id, thread] : before) {
        if (!after.contains(id))
            std::printf("%-16s %8ld %9s\n", thread.name.c_str(), id, "(ended)");
    }
    std::printf("%zu threads, %.2f wake-ups a second over %d s\n", after.size(),
        static_cast<double>(total) / seconds, seconds);

    if (started) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    return 0;
}
