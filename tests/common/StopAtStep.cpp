// A stop injected at a chosen step of a command: preloaded into the program
// (LD_PRELOAD), it counts the steps that change files (a write to a regular
// file, a rename, an unlink) and kills the process (SIGKILL, as a user or the
// system stops it) just before step QZ_STOP_AT_STEP. Without that variable,
// or when the program ends first, each step's kind is appended to the file
// QZ_STOP_STEPS ("w", "r" or "u", one a line), so that a test learns how
// many steps a command takes and of which kind. Programs the command starts
// (an engine) inherit the preload; only the first process counts.
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

std::atomic<long> steps{0};

__attribute__((constructor)) void ClaimOwner()
{
    if (!getenv("QZ_STOP_OWNER")) {
        char pid[32];
        std::snprintf(pid, sizeof pid, "%ld", static_cast<long>(getpid()));
        setenv("QZ_STOP_OWNER", pid, 1);
    }
}

// Whether this process counts (the one the test started, not its children).
bool Counting()
{
    const char* owner = getenv("QZ_STOP_OWNER");
    return owner && atol(owner) == static_cast<long>(getpid());
}

template <typename F>
F Next(const char* name)
{
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

void Note(char kind)
{
    if (!Counting())
        return;
    const long step = ++steps;
    if (const char* at = getenv("QZ_STOP_AT_STEP"); at && atol(at) == step) {
        kill(getpid(), SIGKILL);
        pause();
    }
    if (const char* log = getenv("QZ_STOP_STEPS")) {
        static auto realOpen = Next<int (*)(const char*, int, ...)>("open");
        static auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
        const int fd = realOpen(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            const char line[2] = {kind, '\n'};
            (void)realWrite(fd, line, 2);
            close(fd);
        }
    }
}

bool RegularFd(int fd)
{
    struct stat status {};
    return fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

} // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t size)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    if (size > 0 && RegularFd(fd))
        Note('w');
    return real(fd, buffer, size);
}

ssize_t writev(int fd, const struct iovec* vector, int count)
{
    static auto real = Next<ssize_t (*)(int, const struct iovec*, int)>("writev");
    if (count > 0 && RegularFd(fd))
        Note('w');
    return real(fd, vector, count);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    static auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    if (size > 0 && RegularFd(fd))
        Note('w');
    return real(fd, buffer, size, offset);
}

int rename(const char* from, const char* to)
{
    static auto real = Next<int (*)(const char*, const char*)>("rename");
    Note('r');
    return real(from, to);
}

int renameat(int fromFolder, const char* from, int toFolder, const char* to)
{
    static auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    Note('r');
    return real(fromFolder, from, toFolder, to);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags)
{
    static auto real = Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
    Note('r');
    return real(fromFolder, from, toFolder, to, flags);
}

int unlink(const char* path)
{
    static auto real = Next<int (*)(const char*)>("unlink");
    Note('u');
    return real(path);
}

int unlinkat(int folder, const char* path, int flags)
{
    static auto real = Next<int (*)(int, const char*, int)>("unlinkat");
    Note('u');
    return real(folder, path, flags);
}

int remove(const char* path)
{
    static auto real = Next<int (*)(const char*)>("remove");
    Note('u');
    return real(path);
}

} // extern "C"
