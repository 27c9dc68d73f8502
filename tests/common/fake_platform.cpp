/*
 * Puts a test's own answers behind the platform's function table. Opening a fake copies the
 * system's table, points chosen entries at static functions and installs the copy; those functions
 * find their settings through FakePlatform::current and either answer from them or pass the call
 * on to platform_system(). The fake handles its own error file outside the installed table, so the
 * knobs and counters do not touch that work. Fakes may nest, each remembering the table and the
 * fake it displaced, so they must be destroyed in the reverse order of their making.
 */
#include "tests/common/fake_platform.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <stdarg.h>
#include <string.h>

#include <string_view>
#include <vector>

#include "tests/common/files.h"
#include "tests/common/test_directory.h"

namespace tuxantest {

// Null while no fake lives; the table's functions dereference it unchecked, so they may run only
// during a fake's life.
FakePlatform *FakePlatform::current = nullptr;

namespace {

// Only the address matters: it is a FILE pointer that no real stream can have. It must never reach
// the C library, which would read it as a stream.
int inputMarker;

FILE *marker(int &object) { return reinterpret_cast<FILE *>(&object); }

// Formats in two passes, the first only to learn the length. Each pass uses up its va_list, so
// both work on copies and the caller's stays usable. "n=%d" with 42 measures 4, takes a buffer of
// 5 with the terminator, and returns 4 characters.
std::string format(const char *text, va_list args)
{
    va_list measure;
    va_copy(measure, args);
    int length = vsnprintf(nullptr, 0, text, measure);
    va_end(measure);
    if (length < 0)
        return std::string();
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    va_list copy;
    va_copy(copy, args);
    vsnprintf(buffer.data(), buffer.size(), text, copy);
    va_end(copy);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

bool isSwitch(std::string_view name) { return name == "SD_DEBUG" || name == "SD_ERROR"; }

} // namespace

// Static functions, because the table holds plain function pointers that carry no object. The
// struct is a friend of FakePlatform so that it can reach the private flags and the error sink.
struct FakeCalls {
    static FakePlatform &fake() { return *FakePlatform::current; }

    // What the environment answers for `name`: a value, or none with
    // `inherit` set when the process's own answers.
    static const char *variable(const char *name, bool &inherit)
    {
        FakePlatform &f = fake();
        inherit = false;
        if (!name)
            return nullptr;
        // The switches win over the map: with debugOn set, SD_DEBUG reads "1" even if environment
        // lists another value.
        if ((f.debugOn && strcmp(name, "SD_DEBUG") == 0) || (f.errorOn && strcmp(name, "SD_ERROR") == 0))
            return "1";
        auto found = f.environment.find(name);
        if (found != f.environment.end())
            return found->second.c_str();
        // The two switches are never inherited, so diagnostics turned on in the developer's shell
        // cannot change a test's result.
        inherit = f.inheritEnvironment && !isSwitch(name);
        return nullptr;
    }

    static char *fakeGetenv(const char *name)
    {
        bool inherit;
        const char *value = variable(name, inherit);
        // The cast only fits getenv's signature; the text belongs to the map or is a literal, so
        // callers must not write to it, and changing the map entry may invalidate it.
        return inherit ? platform_system().getenv(name) : const_cast<char *>(value);
    }

    // As Windows answers: 0 for missing or empty, the size needed (buffer
    // untouched) when the value does not fit.
    static DWORD environmentVariable(LPCSTR name, LPSTR buffer, DWORD size)
    {
        bool inherit;
        const char *value = variable(name, inherit);
        if (inherit)
            return platform_system().GetEnvironmentVariableA(name, buffer, size);
        if (!value)
            return 0;
        // For "abc", a size of 3 returns 4 and leaves the buffer alone, while a size of 4 copies
        // the terminator too and returns 3. A result below size therefore means the value was
        // copied.
        size_t length = strlen(value);
        if (length == 0) {
            if (size > 0)
                buffer[0] = '\0';
            return 0;
        }
        if (length >= size)
            return static_cast<DWORD>(length + 1);
        memcpy(buffer, value, length + 1);
        return static_cast<DWORD>(length);
    }

    static FILE *standardError() { return fake().errorSink_; }

    // Decides the fate of one request and counts it, refused or not. An oversized request fails
    // before the countdown is looked at and does not use it up.
    static bool allocationFails(size_t size)
    {
        FakePlatform &f = fake();
        ++f.allocations;
        if (size > f.largestAllocation)
            return true;
        if (f.allocationsUntilFailure < 0)
            return false;
        // The old value is tested, then lowered. From 2, two requests succeed and the third fails,
        // leaving -1, so later ones succeed again: one setting gives one failure.
        return f.allocationsUntilFailure-- == 0;
    }
    static void *fakeMalloc(size_t size) { return allocationFails(size) ? nullptr : platform_system().malloc(size); }
    static void *fakeCalloc(size_t count, size_t size)
    {
        return allocationFails(count * size) ? nullptr : platform_system().calloc(count, size);
    }
    static void *fakeRealloc(void *block, size_t size)
    {
        return allocationFails(size) ? nullptr : platform_system().realloc(block, size);
    }

    static FILE *fakeFopen(const char *path, const char *mode)
    {
        FakePlatform &f = fake();
        // Recorded before the hook runs, so a refused open shows its mode too. A null mode is kept
        // as an empty string, which std::string could not take directly.
        f.lastOpenMode = mode ? mode : "";
        if (f.failOpen && f.failOpen(path, mode))
            return nullptr;
        return platform_system().fopen(path, mode);
    }

    static FILE *fakeFopenAppend(const char *path)
    {
        FakePlatform &f = fake();
        f.lastOpenMode.assign(1, 'a'); // not = "a": GCC 12 sees a false overlap there at -O3
        if (f.failOpen && f.failOpen(path, "a"))
            return nullptr;
        return platform_system().fopenAppend(path);
    }

    static int fakeRename(const char *from, const char *to)
    {
        FakePlatform &f = fake();
        // Refused renames count as well.
        ++f.renames;
        if (f.failRename && f.failRename(from, to)) {
            errno = EACCES;
            return -1;
        }
        return platform_system().rename(from, to);
    }
    static int fakeRemove(const char *path)
    {
        FakePlatform &f = fake();
        if (f.failRemove && f.failRemove(path)) {
            errno = EACCES;
            return -1;
        }
        return platform_system().remove(path);
    }

    static PlatformFileLock *fakeFileLockAcquire(const char *path, DWORD timeoutMilliseconds)
    {
        FakePlatform &f = fake();
        ++f.fileLocks;
        f.lastLockWait = timeoutMilliseconds;
        // The hook runs before the system is asked, so it can change the file just ahead of the
        // lock. A refusal only leaves a flag here; fakeLastError turns it into the error code.
        if (f.onFileLock && !f.onFileLock(path)) {
            f.lockRefused_ = true;
            return nullptr;
        }
        return platform_system().fileLockAcquire(path, timeoutMilliseconds);
    }

    static DWORD fakeLastError()
    {
        FakePlatform &f = fake();
        if (!f.lockRefused_)
            return platform_system().GetLastError();
        // The refusal is reported once; the next query gets the system's own last error again.
        f.lockRefused_ = false;
        return f.lockRefusal;
    }

    static size_t fakeFread(void *buffer, size_t size, size_t count, FILE *stream)
    {
        // Streams other than the in-memory one are read by the system and leave the read counters
        // alone.
        if (stream != marker(inputMarker))
            return platform_system().fread(buffer, size, count, stream);
        FakePlatform &f = fake();
        size_t wanted = size * count;
        if (wanted > f.largestRead)
            f.largestRead = wanted;
        // The index is compared before it is raised, so 0 fails the first read, and -1 matches
        // none. The failed read consumes no input, so a retry after clearerr gets the same bytes.
        if (f.reads++ == f.readErrorAt) {
            f.readError_ = true;
            errno = f.readErrno;
            return 0;
        }
        // Requires inputPosition to be at most input.size(), or the unsigned difference wraps. A
        // test that replaces input with a shorter text must reset the position.
        size_t left = f.input.size() - f.inputPosition;
        size_t given = wanted < left ? wanted : left;
        memcpy(buffer, f.input.data() + f.inputPosition, given);
        f.inputPosition += given;
        // Whole items are returned, as fread does, though the bytes of a partial last one are
        // consumed: 3 items of 4 bytes with 10 left advance by 10 and return 2. At the end of
        // input the result is 0 with no error flag, which tells it from a failed read.
        return size ? given / size : 0;
    }
    static int fakeFerror(FILE *stream)
    {
        return stream == marker(inputMarker) ? fake().readError_ : platform_system().ferror(stream);
    }
    static void fakeClearerr(FILE *stream)
    {
        if (stream == marker(inputMarker))
            fake().readError_ = false;
        else
            platform_system().clearerr(stream);
    }

    static uint64_t fakeTicks()
    {
        FakePlatform &f = fake();
        // An optional rather than a zero test, so that a tick count of 0 can be set.
        return f.ticks ? *f.ticks : platform_system().GetTickCount64();
    }
    static void fakeClock(FILETIME *now)
    {
        FakePlatform &f = fake();
        ++f.clockReads;
        if (!f.fixedClock) {
            platform_system().GetSystemTimeAsFileTime(now);
            return;
        }
        // FILETIME splits the 64-bit count in two: the cast keeps the low 32 bits, the shift
        // brings down the high ones.
        now->dwLowDateTime = static_cast<DWORD>(f.systemTicks);
        now->dwHighDateTime = static_cast<DWORD>(f.systemTicks >> 32);
    }
    static DWORD fakeProcessId()
    {
        return fake().fixedClock ? fake().processId : platform_system().GetCurrentProcessId();
    }
    static DWORD fakeThreadId() { return fake().fixedClock ? fake().threadId : platform_system().GetCurrentThreadId(); }
    static time_t fakeTime(time_t *out)
    {
        time_t now = fake().fixedClock ? fake().now : platform_system().time(nullptr);
        if (out)
            *out = now;
        return now;
    }
    static struct tm *fakeLocaltime(const time_t *when, struct tm *out)
    {
        FakePlatform &f = fake();
        if (f.localtimeFails)
            return nullptr;
        if (!f.fixedClock)
            return platform_system().localtime(when, out);
        // Turns seconds since 1970 into 100 ns units since 1601, the constant being the distance
        // between the two epochs. A time of 1 gives 116444736010000000, which the system's
        // calendar conversion reads as one second into 1970.
        const uint64_t ticks = 116444736000000000ull + static_cast<uint64_t>(*when) * 10000000ull;
        const FILETIME stamp = {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
        SYSTEMTIME utc = {};
        // Times before 1970 are refused with null, as are those the system cannot convert.
        if (*when < 0 || !platform_system().FileTimeToSystemTime(&stamp, &utc))
            return nullptr;
        *out = {};
        // tm counts years from 1900 and months from 0, SYSTEMTIME from year 0 and month 1: March
        // 2024 becomes 124 and 2.
        out->tm_year = utc.wYear - 1900;
        out->tm_mon = utc.wMonth - 1;
        out->tm_mday = utc.wDay;
        out->tm_wday = utc.wDayOfWeek;
        out->tm_hour = utc.wHour;
        out->tm_min = utc.wMinute;
        out->tm_sec = utc.wSecond;
        return out;
    }

    static BOOL fakeVersion(OSVERSIONINFOA *info)
    {
        FakePlatform &f = fake();
        if (f.useRealVersion)
            return platform_system().GetVersionExA(info);
        // The size the caller filled in selects the record. With only plainVersion set the
        // extended query fails, which lets a test drive a caller into its fallback to the smaller
        // record.
        if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA) && f.extendedVersion) {
            OSVERSIONINFOEXA answer = *f.extendedVersion;
            // The size field is set here, so a test need not fill it in its record.
            answer.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
            memcpy(info, &answer, sizeof answer);
            return TRUE;
        }
        if (info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOA) && f.plainVersion) {
            OSVERSIONINFOA answer = *f.plainVersion;
            answer.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
            memcpy(info, &answer, sizeof answer);
            return TRUE;
        }
        return FALSE;
    }

    // msvcrt's old answer: the count without a terminator when the text fills
    // the buffer exactly, -1 (buffer filled, no terminator) when it is longer.
    static int fakeVsnprintf(char *buffer, size_t size, const char *text, va_list args)
    {
        fake().formatCalls++;
        if (!fake().oldFormatter)
            return platform_system().vsnprintf(buffer, size, text, args);
        std::string formatted = format(text, args);
        // With a size of 4, "abc" is copied with its terminator and returns 3, "abcd" fills the
        // buffer without one and returns 4, and "abcde" leaves "abcd" and returns -1.
        if (formatted.size() < size) {
            memcpy(buffer, formatted.c_str(), formatted.size() + 1);
            return static_cast<int>(formatted.size());
        }
        memcpy(buffer, formatted.data(), size);
        return formatted.size() == size ? static_cast<int>(size) : -1;
    }
};

FakePlatform::FakePlatform(const std::filesystem::path &errorFile) { open(errorFile); }

// The directory is made in the initializer list because open needs its path. It is a member, so it
// is released only after the destructor's body has closed the file inside it.
FakePlatform::FakePlatform() : ownDirectory_(std::make_unique<TestDirectory>("tuxan-fake"))
{
    open(ownDirectory_->root / "standard-error.txt");
}

void FakePlatform::open(const std::filesystem::path &errorFile)
{
    errorFile_ = errorFile;
    // Opened through the system's table, so that an enclosing fake's failOpen cannot refuse it.
    errorSink_ = platform_system().fopen(errorFile.string().c_str(), "w+b");
    if (!errorSink_) {
        // Standard error itself then: the test still runs, and fails.
        ADD_FAILURE() << "cannot create " << errorFile.string();
        errorSink_ = platform_system().standardError();
    }
    // Starts from the system's table, so entries not replaced below keep working. A nested fake
    // hence passes calls to the system, not to the fake around it.
    calls_ = platform_system();
    calls_.getenv = FakeCalls::fakeGetenv;
    calls_.GetEnvironmentVariableA = FakeCalls::environmentVariable;
    calls_.standardError = FakeCalls::standardError;
    calls_.malloc = FakeCalls::fakeMalloc;
    calls_.calloc = FakeCalls::fakeCalloc;
    calls_.realloc = FakeCalls::fakeRealloc;
    calls_.fopen = FakeCalls::fakeFopen;
    calls_.fopenAppend = FakeCalls::fakeFopenAppend;
    calls_.fileLockAcquire = FakeCalls::fakeFileLockAcquire;
    calls_.GetLastError = FakeCalls::fakeLastError;
    calls_.rename = FakeCalls::fakeRename;
    calls_.remove = FakeCalls::fakeRemove;
    calls_.fread = FakeCalls::fakeFread;
    calls_.ferror = FakeCalls::fakeFerror;
    calls_.clearerr = FakeCalls::fakeClearerr;
    calls_.GetSystemTimeAsFileTime = FakeCalls::fakeClock;
    calls_.GetTickCount64 = FakeCalls::fakeTicks;
    calls_.GetCurrentProcessId = FakeCalls::fakeProcessId;
    calls_.GetCurrentThreadId = FakeCalls::fakeThreadId;
    calls_.time = FakeCalls::fakeTime;
    calls_.localtime = FakeCalls::fakeLocaltime;
    calls_.GetVersionExA = FakeCalls::fakeVersion;
    calls_.vsnprintf = FakeCalls::fakeVsnprintf;
    // current is set before the table goes in, so that the first call through the table already
    // finds this fake. The destructor undoes the two in the opposite order.
    outer_ = current;
    current = this;
    previous_ = platform_install(&calls_);
}

FakePlatform::~FakePlatform()
{
    platform_install(previous_);
    current = outer_;
    // open may have fallen back to the process's real standard error, which must stay open.
    if (errorSink_ != platform_system().standardError())
        platform_system().fclose(errorSink_);
}

std::string FakePlatform::standardErrorText() const
{
    // Text may still sit in the stream's buffer, and readFile opens the file separately, so it
    // would miss what is not flushed.
    platform_system().fflush(errorSink_);
    std::string all = readFile(errorFile_);
    return errorConsumed_ < all.size() ? all.substr(errorConsumed_) : std::string();
}

// Moves a mark to the end instead of truncating the file, which stays open for writing. With 60
// bytes there at the clear and 100 later, standardErrorText returns the last 40.
void FakePlatform::clearStandardError()
{
    platform_system().fflush(errorSink_);
    errorConsumed_ = readFile(errorFile_).size();
}

// Only the fake's fread, ferror and clearerr recognise this pointer; other stream calls must not
// be given it.
FILE *FakePlatform::inputStream() const { return marker(inputMarker); }

} // namespace tuxantest
