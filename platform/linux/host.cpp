// Linux: the host services of platform/host/ (shared libraries, child
// processes, the environment, the console, files and their paths, directory
// watches) for test programs and the tool.
#include <dlfcn.h>
#include <malloc.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <new>
#include <string>
#include <vector>

#include "platform/host/console.h"
#include "platform/host/environment.h"
#include "platform/host/files.h"
#include "platform/host/libraries.h"
#include "platform/host/processes.h"
#include "platform/host/watch.h"
#include "platform/linux/stream.h"

// Implements the host services on POSIX and glibc calls, passing most paths through linux_path
// first so that backslash spellings reach the kernel with slashes. Most functions stand alone and
// report failure by a null, -1, false or an empty string. Three groups carry state between calls:
// the library functions share one error text per thread, a capture holds the saved standard error
// from its start to its end, and a watch holds an inotify descriptor from open to close. Running a
// child joins several helpers: its environment is built first, then it is spawned on two pipes,
// which are drained before it is waited for.
extern char **environ;

namespace {

// One text per thread, written only on failure: a later success leaves it as it was, so it means
// something only right after a call that failed.
thread_local std::string t_libraryError;

// Calling dlerror also clears the pending error and its buffer belongs to the loader, so it is
// called once and the text copied; the fallback serves when the loader has nothing to say.
void noteLibraryError(const char *fallback)
{
    const char *text = dlerror();
    t_libraryError = text ? text : fallback;
}

// Entries of this process's environment with the request's changes applied.
std::vector<std::string> childEnvironment(const ProcessRequest &request)
{
    std::vector<std::string> entries;
    // The '=' must follow the name directly: for the name "PATH", "PATH=/bin" matches but
    // "PATHS=1" does not.
    auto named = [](const std::string &entry, const std::string &name) {
        return entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=';
    };
    for (char **entry = environ; entry && *entry; ++entry) {
        std::string text = *entry;
        bool dropped = false;
        for (const std::string &name : request.removedVariables)
            dropped = dropped || named(text, name);
        for (const auto &variable : request.setVariables)
            dropped = dropped || named(text, variable.first);
        if (!dropped)
            entries.push_back(std::move(text));
    }
    // Set variables go in after the filtering, so a name that is both removed and set ends up set,
    // and an inherited value never stands beside the new one.
    for (const auto &variable : request.setVariables)
        entries.push_back(variable.first + "=" + variable.second);
    return entries;
}

// Reads both pipes to their end without letting either fill up.
void drain(int outFd, int errFd, ProcessOutcome &outcome)
{
    // Both pipes are polled together because a child that fills one pipe blocks in its write;
    // reading them one after the other could then leave parent and child waiting for each other.
    struct pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string *sinks[2] = {&outcome.standardOutput, &outcome.standardError};
    int open = 2;
    char chunk[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hang-up or an error is read too, since bytes may still be in the pipe; only the
            // read that gives 0 or fails ends that side.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            ssize_t got = read(fds[i].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                // A negative descriptor makes poll skip the entry, so the finished pipe no longer
                // wakes the loop. The caller still owns the real descriptor and closes it.
                fds[i].fd = -1;
                --open;
                continue;
            }
            sinks[i]->append(chunk, static_cast<size_t>(got));
        }
    }
}

} // namespace

void *platform_library_open(const char *path)
{
    if (!path) {
        t_libraryError = "no path";
        return nullptr;
    }
    // RTLD_NOW makes an unresolved function fail here rather than at its first call; RTLD_LOCAL
    // keeps the library's symbols from resolving those of libraries loaded later.
    void *library = dlopen(linux_path(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        noteLibraryError("cannot open the library");
    return library;
}

void *platform_library_symbol(void *library, const char *name)
{
    if (!library || !name) {
        t_libraryError = "no library or no name";
        return nullptr;
    }
    // Drops any error left by an earlier loader call, so that noteLibraryError cannot report a
    // stale one. A symbol whose address is null counts as missing.
    dlerror();
    void *symbol = dlsym(library, name);
    if (!symbol)
        noteLibraryError("no such symbol");
    return symbol;
}

int platform_library_close(void *library)
{
    if (!library) {
        t_libraryError = "no library";
        return -1;
    }
    if (dlclose(library) != 0) {
        noteLibraryError("cannot close the library");
        return -1;
    }
    return 0;
}

std::string platform_library_error() { return t_libraryError; }

int platform_run_process(const ProcessRequest &request, ProcessOutcome &outcome)
{
    outcome = ProcessOutcome{};
    std::string program = linux_path(request.program.c_str());
    std::vector<std::string> environment = childEnvironment(request);
    // argv and envp hold only pointers into the request, `program` and `environment`, so those
    // strings must stay alive and unchanged until the spawn returns. Both arrays need the closing
    // null.
    std::vector<char *> argv{const_cast<char *>(program.c_str())};
    for (const std::string &argument : request.arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    // Close-on-exec keeps the pipe ends out of the child, except for the copies that the dup2
    // actions place on 1 and 2. A stray write end in the child's own descendants would delay the
    // end of the output.
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    // The actions run in the child in the order added and before the program is executed, so a
    // relative program path containing a slash is resolved from the working directory, not from
    // the parent's.
    std::string directory = linux_path(request.workingDirectory.c_str());
    if (!directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t child = -1;
    // A bare name such as "tool" is searched for on PATH; a name with a slash such as "./tool" is
    // taken as a path.
    int failed = program.find('/') == std::string::npos
                     ? posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data())
                     : posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must give up its write ends before draining: while it holds one, the read never
    // reaches the end of the pipe and drain would not return.
    close(outPipe[1]);
    close(errPipe[1]);
    if (failed != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        return -1;
    }
    drain(outPipe[0], errPipe[0], outcome);
    close(outPipe[0]);
    close(errPipe[0]);
    int status = 0;
    // The child is reaped only after its output is drained, since it may be unable to exit while a
    // full pipe blocks it. A signal that interrupts the wait just repeats it.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    // An exit with code 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    outcome.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return 0;
}

int platform_set_variable(const char *name, const char *value)
{
    // A name that is empty or contains '=' cannot be told apart in the environment's "name=value"
    // entries, so it is refused before either call.
    if (!name || !*name || strchr(name, '='))
        return -1;
    return (value ? setenv(name, value, 1) : unsetenv(name)) == 0 ? 0 : -1;
}

std::string platform_executable_path()
{
    std::string path(4096, '\0');
    ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    // readlink adds no terminator and cuts a long path silently, so a result that fills the whole
    // buffer is taken as cut and answered as unknown.
    if (length <= 0 || static_cast<size_t>(length) >= path.size())
        return "";
    path.resize(static_cast<size_t>(length));
    return path;
}

std::string platform_current_directory()
{
    std::string path(4096, '\0');
    if (!getcwd(path.data(), path.size()))
        return "";
    path.resize(strlen(path.c_str()));
    return path;
}

std::string platform_file_version_string(const char *, const char *) { return ""; }

void platform_console_output_utf8() {}

std::string platform_native_path(const std::string &path) { return linux_path(path.c_str()); }

std::vector<std::string> platform_variable_names()
{
    std::vector<std::string> names;
    for (char **entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const char *equals = strchr(*entry, '=');
        // An entry without '=' is given whole as a name.
        names.emplace_back(*entry, equals != nullptr ? static_cast<size_t>(equals - *entry) : strlen(*entry));
    }
    return names;
}

std::string platform_host_name()
{
    char name[256] = {};
    // One byte less than the array is offered, so the last zero survives even if the name is cut
    // without a terminator.
    if (gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

std::string platform_user_language()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = getenv(name);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return "";
}

bool platform_is_terminal(FILE *stream) { return stream != nullptr && isatty(fileno(stream)) == 1; }

FILE *platform_open_identified(const char *path, unsigned long long &identity)
{
    identity = 0;
    // Without blocking: a FIFO would wait for a writer.
    const int fd = open(linux_path(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return nullptr;
    struct stat st;
    // The type is checked on the open descriptor, not on the path, so the file examined is the one
    // that will be read even if the name is given to another meanwhile.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    FILE *stream = fdopen(fd, "rb");
    if (stream == nullptr) {
        close(fd);
        return nullptr;
    }
    // The device goes above bit 40 and the inode below: device 0x801 with inode 0x20 gives
    // 0x8010000000020. Both are needed, since inode numbers repeat across file systems.
    identity = (static_cast<unsigned long long>(st.st_dev) << 40) ^ static_cast<unsigned long long>(st.st_ino);
    return stream;
}

bool platform_open_file_frees_its_name() { return true; }

// Made by platform_capture_standard_error and freed by platform_capture_end; `saved` is the
// duplicate of the original descriptor 2 and the only way back to it.
struct PlatformCapture {
    int saved;
    std::string path;
};

PlatformCapture *platform_capture_standard_error(const std::string &path)
{
    auto *capture = new (std::nothrow) PlatformCapture{-1, path};
    if (capture == nullptr)
        return nullptr;
    // Flushed before the switch, so that text buffered earlier goes to the original standard error
    // and not into the capture.
    fflush(stderr);
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The duplicate is at 3 or above, clear of the standard descriptors, and is not passed on to
    // children. Descriptor 2 itself, once replaced by dup2, is inherited, so what children write
    // there is captured too.
    capture->saved = file < 0 ? -1 : fcntl(2, F_DUPFD_CLOEXEC, 3);
    if (capture->saved < 0 || dup2(file, 2) < 0) {
        if (capture->saved >= 0)
            close(capture->saved);
        // The file is removed only if this call made it: when O_EXCL refuses a path that exists,
        // `file` is negative and what was there stays.
        if (file >= 0) {
            close(file);
            unlink(path.c_str());
        }
        delete capture;
        return nullptr;
    }
    close(file);
    return capture;
}

std::string platform_capture_end(PlatformCapture *capture)
{
    std::string written;
    if (capture == nullptr)
        return written;
    // Here the flush must come before descriptor 2 is put back, or buffered text would miss the
    // file.
    fflush(stderr);
    dup2(capture->saved, 2);
    close(capture->saved);
    if (FILE *file = fopen(capture->path.c_str(), "rb")) {
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, file)) > 0)
            written.append(block, got);
        fclose(file);
    }
    unlink(capture->path.c_str());
    delete capture;
    return written;
}

struct PlatformWatch {
    // Non-blocking, which platform_watch_wait relies on to empty the queue.
    int fd;
    std::string directory;
    bool watching; // false once the directory went, until one is there again
};

namespace {

// The directory is watched rather than the file, so renames and re-creations under the same name
// are told; the last two flags concern the directory itself.
constexpr uint32_t kWatchedChanges = IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF;

} // namespace

PlatformWatch *platform_watch_open(const char *path)
{
    std::string directory = linux_path(path);
    const size_t slash = directory.rfind('/');
    // "logs/a.log" gives "logs", "/a.log" gives "/", and "a.log" gives the current directory.
    directory = slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : directory.substr(0, slash);
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (inotify_add_watch(fd, directory.c_str(), kWatchedChanges) < 0) {
        close(fd);
        return nullptr;
    }
    auto *watch = new (std::nothrow) PlatformWatch{fd, directory, true};
    if (watch == nullptr)
        close(fd);
    return watch;
}

bool platform_watch_wait(PlatformWatch *watch, int timeoutMilliseconds)
{
    if (watch == nullptr)
        return false;
    // Without its directory nothing is told: look again soon, for the caller
    // to find a directory made again.
    constexpr int kWithoutDirectory = 50;
    // Adding the watch again fails while the directory is absent, which leaves `watching` false
    // and the next wait tries once more.
    if (!watch->watching)
        watch->watching = inotify_add_watch(watch->fd, watch->directory.c_str(), kWatchedChanges) >= 0;
    struct pollfd ready = {watch->fd, POLLIN, 0};
    const int wait = watch->watching ? timeoutMilliseconds : std::min(timeoutMilliseconds, kWithoutDirectory);
    // A poll interrupted by a signal also answers false, so false does not prove that the full
    // time passed.
    if (poll(&ready, 1, wait) <= 0)
        return false;
    alignas(struct inotify_event) char events[4096];
    bool ended = false; // the directory went (removed or moved)
    ssize_t got;
    // Reads until the queue is empty, so that one burst of changes gives one answer; the
    // non-blocking descriptor makes the last read fail instead of waiting.
    while ((got = read(watch->fd, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(struct inotify_event)) <= got;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(events + at);
            // The kernel sends IN_IGNORED when it has dropped the watch, as after the directory's
            // removal; nothing more would come from it.
            ended = ended || (event->mask & IN_IGNORED) != 0;
            // Events vary in length: the header is followed by `len` bytes of padded name, so a
            // 16-byte header with a 16-byte name moves on by 32.
            at += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
        }
    }
    if (ended)
        watch->watching = inotify_add_watch(watch->fd, watch->directory.c_str(), kWatchedChanges) >= 0;
    // True may concern another file of the same directory, as the events' names are not compared;
    // the caller has to look at its own file.
    return true;
}

void platform_watch_close(PlatformWatch *watch)
{
    if (watch == nullptr)
        return;
    close(watch->fd);
    delete watch;
}

namespace {

// Lives on the stack of the calling function, which is sound because that function joins the
// thread before it returns.
struct StackJob {
    void (*work)(void *);
    void *argument;
};

void *runJob(void *job)
{
    auto *made = static_cast<StackJob *>(job);
    made->work(made->argument);
    return nullptr;
}

} // namespace

int platform_run_on_small_stack(size_t stackSize, void (*work)(void *), void *argument, bool &belowIntact)
{
    // From low to high addresses: the watched memory, the guard page, the stack.
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    const size_t watched = 64 * 1024;
    // With 4096-byte pages and a 65536-byte stack, the watched bytes are at 0 to 65535, the guard
    // page at 65536 and the stack from 69632, 135168 bytes in all.
    const size_t total = watched + page + stackSize;
    void *mapped = mmap(nullptr, total, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return -1;
    auto *region = static_cast<unsigned char *>(mapped);
    constexpr unsigned char kPattern = 0x5A;
    // A frame large enough to step over the guard page in one move would write here and disturb
    // the pattern, which a fault on the guard page alone would not show.
    memset(region, kPattern, watched);
    pthread_attr_t attributes;
    StackJob job{work, argument};
    pthread_t thread;
    int status = -1;
    if (mprotect(region + watched, page, PROT_NONE) == 0 && pthread_attr_init(&attributes) == 0) {
        // With a caller-supplied stack, pthreads adds no guard of its own, hence the mprotect
        // above. A size below the system's minimum is refused here, and the status stays -1.
        if (pthread_attr_setstack(&attributes, region + watched + page, stackSize) == 0 &&
            pthread_create(&thread, &attributes, runJob, &job) == 0 && pthread_join(thread, nullptr) == 0)
            status = 0;
        pthread_attr_destroy(&attributes);
    }
    belowIntact = true;
    for (size_t i = 0; i < watched; ++i)
        belowIntact = belowIntact && region[i] == kPattern;
    munmap(mapped, total);
    return status;
}

int platform_free_thread_slots()
{
    std::vector<pthread_key_t> taken;
    // Counts by taking keys until none is left, then returns them. While this runs, another thread
    // that needs a new key may fail to get one.
    for (pthread_key_t key; pthread_key_create(&key, nullptr) == 0;)
        taken.push_back(key);
    for (pthread_key_t key : taken)
        pthread_key_delete(key);
    return static_cast<int>(taken.size());
}

unsigned long long platform_private_bytes()
{
    struct mallinfo2 info = mallinfo2();
    // The allocator counts large blocks mapped on their own in hblkhd, apart from uordblks, so
    // both are summed.
    return info.uordblks + info.hblkhd;
}

std::vector<std::string> platform_arguments(int argc, char **argv)
{
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i)
        arguments.emplace_back(argv[i]);
    return arguments;
}

bool platform_ansi_from_utf8(const std::string &utf8, std::string &ansi)
{
    ansi = utf8;
    return true;
}

std::string platform_utf8_from_ansi(const std::string &ansi) { return ansi; }

FILE *platform_open_file(const std::string &path, const char *mode)
{
    return fopen(linux_path(path.c_str()).c_str(), mode);
}

void platform_binary_standard_output() {}

bool platform_replace_file(const std::string &path, const std::string &bytes, std::string &error)
{
    const std::string target = linux_path(path.c_str());
    struct stat status;
    // The target must already exist: its mode is what the new file takes over.
    if (stat(target.c_str(), &status) != 0) {
        error = strerror(errno);
        return false;
    }
    // Beside the target means on the same file system, without which rename could not swap the
    // file in one step.
    std::string temporary = target + ".tuxan-XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        error = "cannot create a file beside it: " + std::string(strerror(errno));
        return false;
    }
    // mkstemp makes the file with mode 0600, so the target's permission bits are applied before
    // any content is written.
    bool written = fchmod(fd, status.st_mode & 07777) == 0;
    for (size_t done = 0; written && done < bytes.size();) {
        const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        // A write may take only part of the bytes, and the loop goes on from `done`; a count of 0
        // is treated as a failure so that it cannot loop forever.
        written = count > 0;
        if (written)
            done += static_cast<size_t>(count);
    }
    // The bytes are forced to disk before the rename, so that a crash does not leave the name on a
    // file whose content was not yet stored.
    written = written && fsync(fd) == 0;
    // Kept now because close may change errno before the message is made.
    const int writeError = errno;
    if (close(fd) != 0 && written) {
        written = false;
    }
    if (!written || rename(temporary.c_str(), target.c_str()) != 0) {
        error = strerror(written ? errno : writeError);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

std::string platform_private_directory(const std::string &prefix, std::string &error)
{
    const char *base = getenv("TMPDIR");
    std::string pattern = base && *base ? base : "/tmp";
    // "/var/tmp//" becomes "/var/tmp", while a lone "/" is kept.
    while (pattern.size() > 1 && pattern.back() == '/')
        pattern.pop_back();
    pattern += "/" + prefix + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        error = "cannot create a directory in " + pattern.substr(0, pattern.rfind('/')) + ": " + strerror(errno);
        return "";
    }
    return pattern;
}
