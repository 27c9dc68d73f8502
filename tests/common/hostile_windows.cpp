// The hostile acts of hostile.h on Windows (and Wine).
#include "tests/common/hostile.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <thread>

#include "platform/platform.h"
#include "platform/file_locks.h"

namespace tuxantest::hostile {

// Fixed for this build, so the two makers below only ever report failure.
const char *noSpecialFiles()
{
    return "Windows has no FIFO in the file system, and a Windows program under Wine cannot make a symbolic link "
           "to a device";
}

bool makeFifo(const std::filesystem::path &) { return false; }

bool linkToEndlessDevice(const std::filesystem::path &) { return false; }

namespace {

// The Unix path of `path`, single-quoted for the shell; empty when unknown.
std::string unixPath(const std::filesystem::path &path)
{
    using Convert = char *(CDECL *)(LPCWSTR);
    // Wine alone exports this function, so it is looked up at run time: elsewhere the lookup gives
    // null and the path stays empty. The step through void (*)() keeps compilers quiet about
    // casting between unlike function types.
    auto convert = reinterpret_cast<Convert>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (!convert)
        return "";
    char *name = convert(std::filesystem::absolute(path).wstring().c_str());
    if (!name)
        return "";
    std::string quoted = std::string("'") + name + "'";
    HeapFree(GetProcessHeap(), 0, name);
    return quoted;
}

// Runs `command` through the Unix shell beside Wine (a Windows program under
// Wine may start a Unix one, though not wait for it or learn its status):
// true once it has succeeded, which it tells by making a file; false when it
// failed or did not within ten seconds.
bool unixCommand(const std::string &command)
{
    char directory[MAX_PATH], marker[MAX_PATH];
    // With 0 as its number GetTempFileNameA creates the file to reserve the name. It has to go
    // again before the command runs, since its presence is what counts as success.
    if (!GetTempPathA(sizeof directory, directory) || !GetTempFileNameA(directory, "tux", 0, marker))
        return false;
    DeleteFileA(marker);
    const std::string made = unixPath(marker);
    // For "test $(id -u) = 0" the shell gets (test $(id -u) = 0) && touch '...': the brackets make
    // the touch depend on the whole command. A double quote inside `command` would end the
    // argument early.
    std::string line = "Z:\\bin\\sh -c \"(" + command + ") && touch " + made + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (made.empty() ||
        !CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    // 1000 rounds of 10 ms. A failed command leaves no trace, so it costs the full wait.
    for (int waited = 0; waited < 1000; ++waited) {
        if (GetFileAttributesA(marker) != INVALID_FILE_ATTRIBUTES) {
            DeleteFileA(marker);
            return true;
        }
        Sleep(10);
    }
    return false;
}

} // namespace

const char *noOtherUsers()
{
    // Static, so the shell is asked once per process; where the user is not root, that one call
    // lasts the full ten seconds.
    static const bool root = unixCommand("test $(id -u) = 0");
    return root ? nullptr : "only a Wine whose Unix side runs as root can give a file to another user";
}

bool giveToOtherUser(const std::filesystem::path &path, bool secondAccount)
{
    const std::string unix = unixPath(path);
    // -h changes a symbolic link itself, not the file it leads to.
    return !unix.empty() && unixCommand(std::string("chown -h ") + (secondAccount ? "1:1 " : "65534:65534 ") + unix);
}

bool letEveryoneWrite(const std::filesystem::path &path)
{
    const std::string unix = unixPath(path);
    return !unix.empty() && unixCommand("chmod o+w " + unix);
}

const char *noSecondAccount()
{
    return "a Windows program under Wine runs as the Unix user of its Wine server: another account needs a Wine "
           "prefix and server of its own";
}

ProcessRequest asSecondAccount(ProcessRequest made) { return made; }

const char *noSymbolicLinks() { return "a Windows program under Wine cannot make a symbolic link"; }

// The limit is dropped: it matters only where noSpecialFiles() is null, which it never is here.
ProcessRequest underTimeLimit(ProcessRequest made, int) { return made; }

const char *noSuchLock(FileLock) { return nullptr; }

const char *noWriteLockFallback() { return nullptr; }

namespace {

// The locking calls take a 64-bit offset as two halves: 0x100000002 becomes Offset 2 and
// OffsetHigh 1.
OVERLAPPED placeOf(uint64_t offset)
{
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Returns false at once when the byte is taken. The lock belongs to the handle, so even another
// handle of this same process is refused.
bool lockRange(HANDLE file, uint64_t offset)
{
    OVERLAPPED at = placeOf(offset);
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at);
}

void unlockRange(HANDLE file, uint64_t offset)
{
    OVERLAPPED at = placeOf(offset);
    UnlockFileEx(file, 0, 1, 0, &at);
}

} // namespace

// A handle of this process's own on the file, holding one byte range, and
// for a rhythm the thread that takes and lets go of it.
struct HeldLock::Holder {
    HANDLE file = INVALID_HANDLE_VALUE;
    uint64_t offset = 0;
    // Set by release() and read by the thread; `file` and `offset` are fixed before the thread
    // starts and need no guard.
    std::atomic<bool> stop{false};
    std::thread rhythm;
};

HeldLock::HeldLock(const std::filesystem::path &file, FileLock lock, int holdMilliseconds, int gapMilliseconds)
{
    // Shares everything, deletion included, so that the byte lock is the only thing in the way of
    // other users of the file.
    HANDLE handle =
        CreateFileA(file.string().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return;
    const uint64_t offset = lock == FileLock::rotation ? kRotationLockOffset : kWriteLockOffset;
    if (!lockRange(handle, offset)) {
        CloseHandle(handle);
        return;
    }
    holder_ = new Holder;
    holder_->file = handle;
    holder_->offset = offset;
    if (holdMilliseconds < 0)
        return;
    // The lock is already held here, so each round starts by waiting. With 50 and 10, the byte is
    // held for 50 ms, free for 10, then taken again. `stop` is not seen during a sleep, so
    // release() may wait for both.
    holder_->rhythm = std::thread([holder = holder_, holdMilliseconds, gapMilliseconds] {
        while (!holder->stop) {
            Sleep(static_cast<DWORD>(holdMilliseconds));
            unlockRange(holder->file, holder->offset);
            Sleep(static_cast<DWORD>(gapMilliseconds));
            // Someone else may have taken the byte in the gap. Looking at `stop` on each try keeps
            // release() from hanging while they keep it.
            while (!holder->stop && !lockRange(holder->file, holder->offset))
                Sleep(0);
        }
    });
}

void HeldLock::release()
{
    if (!holder_)
        return;
    // The thread must have ended before the handle is closed and the holder deleted, as it uses
    // both. If it stopped without the lock, the unlock below merely fails.
    holder_->stop = true;
    if (holder_->rhythm.joinable())
        holder_->rhythm.join();
    unlockRange(holder_->file, holder_->offset);
    CloseHandle(holder_->file);
    delete holder_;
    holder_ = nullptr;
}

HeldLock::~HeldLock() { release(); }

const char *noNamedObjects() { return nullptr; }

namespace {

// The name the older build gave the lock of `path` in `space`: an FNV-1a hash
// of its full path in capitals, with "/" taken for "\".
std::string oldLockName(const std::filesystem::path &path, const char *space)
{
    const std::string given = path.string();
    char full[MAX_PATH * 2];
    DWORD length = GetFullPathNameA(given.c_str(), sizeof full, full, nullptr);
    const char *source = full;
    // Zero means failure, and a length past the buffer is the size it would have needed; either
    // way `full` holds no usable path, so the path is hashed as given.
    if (length == 0 || length >= sizeof full) {
        source = given.c_str();
        length = static_cast<DWORD>(given.size());
    }
    char folded[MAX_PATH * 2];
    // The invariant locale keeps the name the same whatever the user's language. If the mapping
    // fails, the bytes are hashed unfolded, cut to the buffer.
    int foldedLength = length < sizeof folded
                           ? LCMapStringA(LOCALE_INVARIANT, LCMAP_UPPERCASE, source, static_cast<int>(length), folded,
                                          static_cast<int>(sizeof folded))
                           : 0;
    if (foldedLength <= 0) {
        foldedLength = static_cast<int>(length < sizeof folded ? length : sizeof folded);
        memcpy(folded, source, static_cast<size_t>(foldedLength));
    }
    uint64_t hash = 14695981039346656037ULL;
    for (int i = 0; i < foldedLength; ++i) {
        char c = folded[i] == '/' ? '\\' : folded[i];
        // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash;
        // the product wraps at 64 bits.
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char name[64];
    snprintf(name, sizeof name, "%s\\TUXANW64.filelock.%016llX", space, static_cast<unsigned long long>(hash));
    return name;
}

constexpr const char *kSpaces[] = {"Global", "Local"};

// Whether the older build's lock under `name` is held off: its creation of the
// mutex fails, or, from another thread, the mutex cannot be had at once.
bool heldOff(const std::string &name)
{
    bool off = false;
    // A mutex lets its owning thread in again, so a wait on the maker's own thread would succeed
    // on heldMutex and prove nothing.
    std::thread([&] {
        // Fails on an event of that name or a mutex that denies access; a held mutex opens, and
        // the wait of 0 ms then times out.
        HANDLE mutex = CreateMutexExA(nullptr, name.c_str(), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE);
        if (!mutex) {
            off = true;
            return;
        }
        DWORD waited = WaitForSingleObject(mutex, 0);
        // An abandoned mutex is also acquired by the wait, so it has to be released too.
        if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED)
            ReleaseMutex(mutex);
        else
            off = true;
        CloseHandle(mutex);
    }).join();
    return off;
}

} // namespace

// One object under each name, and the empty access list of the mutexes that
// deny everyone.
struct SquattedNames::Objects {
    HANDLE under[2] = {};
    // The descriptor points at this list, so both live in the one heap object and stay put.
    ACL denyAll;
    SECURITY_DESCRIPTOR descriptor;
};

SquattedNames::SquattedNames(const std::filesystem::path &file, Squatter squatter) : objects_(new Objects)
{
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, &objects_->descriptor, FALSE};
    // A list that is present but empty grants nobody access, while a null one would grant it to
    // everyone.
    if (!InitializeAcl(&objects_->denyAll, sizeof objects_->denyAll, ACL_REVISION) ||
        !InitializeSecurityDescriptor(&objects_->descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&objects_->descriptor, TRUE, &objects_->denyAll, FALSE)) {
        why_ = "cannot make an access list that denies everyone";
        return;
    }
    for (size_t i = 0; i < 2; ++i) {
        const std::string name = oldLockName(file, kSpaces[i]);
        HANDLE &object = objects_->under[i];
        switch (squatter) {
        case Squatter::event:
            object = CreateEventA(nullptr, TRUE, FALSE, name.c_str());
            break;
        case Squatter::deniedMutex:
            object = CreateMutexA(&attributes, FALSE, name.c_str());
            break;
        case Squatter::heldMutex:
            // Owned by the constructing thread, and only that thread can release it, so the object
            // should be destroyed there too.
            object = CreateMutexA(nullptr, TRUE, name.c_str());
            break;
        }
        // Read before any other call can change it. A mutex or event that already existed still
        // yields a valid handle, to an object someone else made; only this code tells the two
        // apart.
        const DWORD error = GetLastError();
        if (!object || error == ERROR_ALREADY_EXISTS) {
            why_ = name + " could not be made afresh (error " + std::to_string(error) + ")";
            return;
        }
        if (!heldOff(name)) {
            why_ = name + " does not hold off the older build's lock";
            return;
        }
    }
    // Reached only when both names passed; after an early return, whatever was made stays until
    // the destructor closes it.
    planted_ = true;
}

SquattedNames::~SquattedNames()
{
    for (HANDLE object : objects_->under)
        if (object) {
            ReleaseMutex(object); // a held mutex; nothing for the others
            CloseHandle(object);
        }
    delete objects_;
}

} // namespace tuxantest::hostile
