#include "support/stalled_folder.hpp"

#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

// Only constant-initialised state: when preloaded, stat() may be called before
// any constructor of this library has run.
namespace {

pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t changed = PTHREAD_COND_INITIALIZER;
char stalled[PATH_MAX];
bool configured = false;
bool released = false;
int held_up = 0;

using StatFunction = int (*)(char const*, struct stat*);
using OpenFunction = int (*)(char const*, int, ...);

// From the environment, unless a test program has named a folder itself.
void configure_locked()
{
    if (configured)
        return;
    configured = true;
    if (char const* folder = std::getenv("ORVANE_TEST_STALLED_FOLDER"))
        std::strncpy(stalled, folder, sizeof stalled - 1);
}

bool lies_in_stalled_folder(char const* path)
{
    std::size_t const length = std::strlen(stalled);
    return length > 0 && path && std::strncmp(path, stalled, length) == 0
        && (path[length] == '\0' || path[length] == '/');
}

// Whether the file "<stalled folder>.released" exists: how a test in another
// process releases the folder. Asked with access(), which is not held up.
bool released_from_outside()
{
    char marker[PATH_MAX + 16];
    std::snprintf(marker, sizeof marker, "%s.released", stalled);
    return ::access(marker, F_OK) == 0;
}

// Holds the calling thread while `path` lies in the stalled folder.
void hold_up(char const* path)
{
    pthread_mutex_lock(&mutex);
    configure_locked();
    if (lies_in_stalled_folder(path)) {
        ++held_up;
        pthread_cond_broadcast(&changed);
        while (!released && !released_from_outside()) {
            timespec until {};
            clock_gettime(CLOCK_REALTIME, &until);
            until.tv_nsec += 20'000'000;
            if (until.tv_nsec >= 1'000'000'000) {
                until.tv_sec += 1;
                until.tv_nsec -= 1'000'000'000;
            }
            pthread_cond_timedwait(&changed, &mutex, &until);
        }
    }
    pthread_mutex_unlock(&mutex);
}

}

extern "C" int stat(char const* path, struct stat* status) noexcept
{
    hold_up(path);
    static auto const real = reinterpret_cast<StatFunction>(dlsym(RTLD_NEXT, "stat"));
    return real(path, status);
}

extern "C" int open(char const* path, int flags, ...)
{
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    hold_up(path);
    static auto const real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    return real(path, flags, mode);
}

namespace orvane::testing {

void stall_folder(char const* folder)
{
    pthread_mutex_lock(&mutex);
    configured = true;
    released = false;
    std::strncpy(stalled, folder, sizeof stalled - 1);
    pthread_mutex_unlock(&mutex);
}

void release_stalled_folder()
{
    pthread_mutex_lock(&mutex);
    released = true;
    pthread_cond_broadcast(&changed);
    pthread_mutex_unlock(&mutex);
}

void wait_for_stalled_calls(int count)
{
    pthread_mutex_lock(&mutex);
    while (held_up < count)
        pthread_cond_wait(&changed, &mutex);
    pthread_mutex_unlock(&mutex);
}

}
