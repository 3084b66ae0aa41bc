// Linked into the application only by a build configured with VANTRO_RECORD_STARTUP_ORDER,
// whose C++ code calls __sanitizer_cov_trace_pc_guard at the entry of every function. The
// first call of each function appends where it was called from; the recording is written,
// one address per line relative to the executable's load address, after
// VANTRO_STARTUP_ORDER_SECONDS to VANTRO_STARTUP_ORDER_FILE. bench/record-startup-order
// turns the addresses into function names.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#define CAPACITY (1u << 20)

static uintptr_t calls[CAPACITY];
static size_t recorded;
static uint32_t nextGuard = 1;

static void writeRecording(const char* path)
{
    // Written aside and renamed, so whoever waits for the file never reads half of it.
    char partial[4096];
    snprintf(partial, sizeof partial, "%s.partial", path);
    FILE* out = fopen(partial, "w");
    if (!out) {
        perror(partial);
        return;
    }
    Dl_info self = { 0 };
    dladdr((void*)&writeRecording, &self);
    const uintptr_t base = (uintptr_t)self.dli_fbase;
    size_t count = __atomic_load_n(&recorded, __ATOMIC_ACQUIRE);
    if (count > CAPACITY)
        count = CAPACITY;
    for (size_t i = 0; i < count; ++i)
        fprintf(out, "%lx\n", (unsigned long)(calls[i] - base));
    if (fclose(out) != 0 || rename(partial, path) != 0)
        perror(path);
}

static void* writeLater(void* argument)
{
    (void)argument;
    const char* seconds = getenv("VANTRO_STARTUP_ORDER_SECONDS");
    sleep(seconds ? (unsigned)atoi(seconds) : 8u);
    writeRecording(getenv("VANTRO_STARTUP_ORDER_FILE"));
    return NULL;
}

__attribute__((constructor)) static void startRecording(void)
{
    if (!getenv("VANTRO_STARTUP_ORDER_FILE"))
        return;
    pthread_t thread;
    if (pthread_create(&thread, NULL, writeLater, NULL) == 0)
        pthread_detach(thread);
}

void __sanitizer_cov_trace_pc_guard_init(uint32_t* start, uint32_t* stop)
{
    if (start == stop || *start != 0)
        return;
    for (uint32_t* guard = start; guard < stop; ++guard)
        *guard = nextGuard++;
}

void __sanitizer_cov_trace_pc_guard(uint32_t* guard)
{
    // Zeroed on the first call: later calls of the same function return here at once.
    if (*guard == 0)
        return;
    *guard = 0;
    const size_t slot = __atomic_fetch_add(&recorded, 1, __ATOMIC_ACQ_REL);
    if (slot < CAPACITY)
        calls[slot] = (uintptr_t)__builtin_return_address(0);
}
