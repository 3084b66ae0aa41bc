// vantro-clipboard-keeper: started by Vantro as it quits, to keep serving the user's own
// clipboard (Platform/Clipboard/X11ClipboardKeeper.h). Not meant to be run by hand.
#include "Platform/Clipboard/X11ClipboardKeeper.h"

#include <csignal>
#include <linux/close_range.h>

#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// In sanitizer builds, no leak check when the keeper ends. The check stops the world by
// tracing this process, which is not dumpable. On a starved machine it was caught spinning
// in sched_yield for over 20 s after the keeper had lost the clipboard. Everything the keeper
// holds is wiped before it ends.
extern "C" int __lsan_is_turned_off()
{
    return 1;
}
#endif
#endif

int main()
{
    // What it holds may be a password: no core file of it, and no other process of the user
    // reads its memory.
    const rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // Nothing but the hand-over (standard input) and the answer (standard output) is its
    // business, whatever its parent left open.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    // It outlives the application: it holds on to no directory.
    if (::chdir("/") != 0)
        return 1;
    ::signal(SIGPIPE, SIG_IGN);
    ::signal(SIGHUP, SIG_IGN);
    return vantro::runClipboardKeeper(STDIN_FILENO, STDOUT_FILENO);
}
