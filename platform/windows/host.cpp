// Windows: the host services of platform/host/ (shared libraries, child
// processes, the environment, the console, files and their paths, directory
// watches) for test programs and the tool.
// rand_s, for the names of private directories.
#define _CRT_RAND_S
#include "platform/win32.h"

#include <psapi.h>

#include <sddl.h>
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "platform/host/console.h"
#include "platform/host/environment.h"
#include "platform/host/files.h"
#include "platform/host/libraries.h"
#include "platform/host/processes.h"
#include "platform/host/watch.h"

namespace {

// Kept per thread, like the system's last-error. It is written only when a library call fails and
// no success clears it, so it describes the latest failure on the calling thread.
thread_local std::string t_libraryError;

// Gives "error 2: " and the system's text for code 2, or just "error 2" when the system has no
// text. Callers pass GetLastError() directly, before any other call can change it.
std::string systemMessage(DWORD code)
{
    char text[512] = "";
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                                  sizeof text, nullptr);
    // System messages end in a line break, which would split the line the message is put into.
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n'))
        text[--length] = '\0';
    std::string message = "error " + std::to_string(code);
    if (length > 0)
        message += std::string(": ") + text;
    return message;
}

// Text the caller gives in UTF-8 as the system's Unicode; text that is not
// UTF-8 is taken in the ANSI code page, as the A calls would take it.
std::wstring systemText(const std::string &text)
{
    if (text.empty())
        return std::wstring();
    // Remembers which of the two passes gave the length, so that the conversion below uses the
    // same code page. A lone byte 0xE9, for example, fails the strict UTF-8 pass and is measured
    // again as ANSI.
    UINT codePage = CP_UTF8;
    int length =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        codePage = CP_ACP;
        length = MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    }
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string withBackslashes(std::string path)
{
    for (char &c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// One argument quoted so that the C runtime's parser gives it back unchanged.
void appendQuoted(std::string &commandLine, const std::string &argument)
{
    if (!commandLine.empty())
        commandLine += ' ';
    // Without whitespace or quotes the argument goes as it is, backslashes included, since they
    // are special only before a quote. An empty argument must be quoted, or it would vanish from
    // the command line.
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
        commandLine += argument;
        return;
    }
    commandLine += '"';
    // Backslashes are counted rather than written at once, because how many to write depends on
    // the character that follows them.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Before a quote each backslash is doubled and one more escapes the quote itself: one
        // backslash and a quote become three backslashes and a quote. Before any other character
        // the run is written unchanged.
        if (c == '"')
            commandLine.append(backslashes * 2 + 1, '\\');
        else
            commandLine.append(backslashes, '\\');
        backslashes = 0;
        commandLine += c;
    }
    commandLine.append(backslashes * 2, '\\');
    commandLine += '"';
}

// Compares an entry "NAME=value" with a bare name, ignoring case as Windows does for variables.
// The lengths must agree as well, so PATH does not match PATHEXT=...; an entry without '=' matches
// nothing.
bool sameName(const std::string &entry, const std::string &name)
{
    // "=C:=C:\..." entries start with '=': their name includes it.
    size_t equals = entry.find('=', 1);
    return equals == name.size() && _strnicmp(entry.c_str(), name.c_str(), name.size()) == 0;
}

// Builds the child's variables from this process's own: removed names and names about to be set
// are dropped first, then the set ones are appended. A name in both lists therefore ends up set,
// and an inherited value never stands beside its replacement.
std::string environmentBlock(const ProcessRequest &request)
{
    std::vector<std::string> entries;
    if (char *current = GetEnvironmentStringsA()) {
        for (const char *entry = current; *entry; entry += strlen(entry) + 1)
            entries.emplace_back(entry);
        FreeEnvironmentStringsA(current);
    }
    std::vector<std::string> kept;
    for (std::string &entry : entries) {
        bool dropped = false;
        for (const std::string &name : request.removedVariables)
            dropped = dropped || sameName(entry, name);
        for (const auto &variable : request.setVariables)
            dropped = dropped || sameName(entry, variable.first);
        if (!dropped)
            kept.push_back(std::move(entry));
    }
    for (const auto &variable : request.setVariables) {
        // The block is in the ANSI code page: a value in UTF-8 goes in its form there.
        const std::wstring wide = systemText(variable.second);
        const int length =
            WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
        std::string value(static_cast<size_t>(length > 0 ? length : 0), '\0');
        if (length > 0)
            WideCharToMultiByte(CP_ACP, 0, wide.data(), static_cast<int>(wide.size()), value.data(), length, nullptr,
                                nullptr);
        kept.push_back(variable.first + "=" + value);
    }
    std::string block;
    for (const std::string &entry : kept) {
        block += entry;
        block += '\0';
    }
    // An empty entry ends the block, so A=1 and B=2 give "A=1\0B=2\0\0". With no entries, the
    // string's own terminator supplies the second NUL.
    block += '\0';
    return block;
}

// Returns when ReadFile fails, as it does once every write handle of the pipe is closed, or when
// it delivers no bytes. Bytes are appended by count, so NULs in the output survive.
void readAll(HANDLE pipe, std::string &sink)
{
    char chunk[65536];
    DWORD got = 0;
    while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0)
        sink.append(chunk, got);
}

} // namespace

// The returned handle is the caller's to give to platform_library_close. On null,
// platform_library_error has the reason. The null check comes first because a std::string cannot
// be built from a null pointer.
void *platform_library_open(const char *path)
{
    if (!path) {
        t_libraryError = "no path";
        return nullptr;
    }
    HMODULE library = LoadLibraryA(withBackslashes(path).c_str());
    if (!library)
        t_libraryError = systemMessage(GetLastError());
    return reinterpret_cast<void *>(library);
}

void *platform_library_symbol(void *library, const char *name)
{
    if (!library || !name) {
        t_libraryError = "no library or no name";
        return nullptr;
    }
    FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
    if (!symbol)
        t_libraryError = systemMessage(GetLastError());
    return reinterpret_cast<void *>(symbol);
}

int platform_library_close(void *library)
{
    if (!library) {
        t_libraryError = "no library";
        return -1;
    }
    if (!FreeLibrary(static_cast<HMODULE>(library))) {
        t_libraryError = systemMessage(GetLastError());
        return -1;
    }
    return 0;
}

std::string platform_library_error() { return t_libraryError; }

// Returns 0 once the child has run, whatever its exit code, and -1 when it could not be started.
// The outcome is reset first, so after -1 it holds nothing from an earlier run.
int platform_run_process(const ProcessRequest &request, ProcessOutcome &outcome)
{
    outcome = ProcessOutcome{};
    std::string program = withBackslashes(request.program);
    std::string commandLine;
    // The program comes first on the command line because the child's runtime takes the first item
    // as argv[0].
    appendQuoted(commandLine, program);
    for (const std::string &argument : request.arguments)
        appendQuoted(commandLine, argument);
    std::string environment = environmentBlock(request);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!CreatePipe(&outRead, &outWrite, &inheritable, 0))
        return -1;
    if (!CreatePipe(&errRead, &errWrite, &inheritable, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        return -1;
    }
    // Both ends of each pipe were created inheritable. The read ends are taken back, since they
    // belong to this process alone and the child needs just the write ends.
    SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
    // A child that reads its standard input finds the end at once instead of waiting on this
    // process's console.
    HANDLE input = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION child{};
    // Arguments, program and folder in Unicode, as the child reads them whole.
    const std::wstring directory = systemText(withBackslashes(request.workingDirectory));
    const std::wstring wideProgram = systemText(program);
    // Not const: CreateProcessW may write into the command line it is given.
    std::wstring wideCommandLine = systemText(commandLine);
    // Inheritance must be on for the standard handles to reach the child. No Unicode flag is
    // passed for the environment, so the block is read as ANSI, the form environmentBlock builds.
    // A null directory starts the child in this process's current one.
    BOOL started =
        CreateProcessW(wideProgram.c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
                       environment.data(), directory.empty() ? nullptr : directory.c_str(), &startup, &child);
    // This process's copies of the write ends must go before reading starts. A pipe ends only when
    // its last write handle closes, so readAll would otherwise wait forever after the child had
    // exited.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle(input);
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        return -1;
    }
    // The two pipes are drained at the same time. If they were read one after the other, a child
    // that filled the second would block while this process waited on the first. Each reader has
    // its own string, and the join comes before the outcome is used.
    std::thread errors(readAll, errRead, std::ref(outcome.standardError));
    readAll(outRead, outcome.standardOutput);
    errors.join();
    CloseHandle(outRead);
    CloseHandle(errRead);
    // The end of the pipes is not the end of the child, which may close its outputs early. The
    // exit code is final only after this wait.
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(child.hProcess, &code);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    // Codes above the int range turn negative: 0xC0000005, an access violation, is stored as
    // -1073741819.
    outcome.exitStatus = static_cast<int>(code);
    return 0;
}

// A null value removes the variable, an empty one sets it empty in the process environment, and
// other values go to both environments. A name with '=' is refused, since the text would be split
// at the wrong place.
int platform_set_variable(const char *name, const char *value)
{
    if (!name || !*name || strchr(name, '='))
        return -1;
    // The C runtime keeps its own copy for getenv; _putenv updates both it
    // and the process environment. It cannot hold an empty value ("NAME="
    // removes the variable), so an empty value reaches only the process
    // environment, where GetEnvironmentVariableA sees it.
    if (value && !*value)
        return SetEnvironmentVariableA(name, "") ? 0 : -1;
    std::string assignment = std::string(name) + "=" + (value ? value : "");
    if (_putenv(assignment.c_str()) != 0)
        return -1;
    return SetEnvironmentVariableA(name, value) ? 0 : -1;
}

std::string platform_executable_path()
{
    std::string path(MAX_PATH, '\0');
    for (;;) {
        DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return "";
        // A path that does not fit is cut and its length reported as the full buffer size, so only
        // a smaller length proves it whole. Otherwise the buffer doubles: 260, 520, 1040.
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::string platform_current_directory()
{
    // The sizing call counts the terminator and the second call does not: C:\dir needs 7 and then
    // returns 6. A second result of 7 or more means the directory changed to a longer one in
    // between, and the answer is empty.
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0)
        return "";
    std::string path(needed, '\0');
    DWORD length = GetCurrentDirectoryA(needed, path.data());
    if (length == 0 || length >= needed)
        return "";
    path.resize(length);
    return path;
}

// Looks up the first language and code page the file declares, then the string `name` in the table
// for that pair. A file without version data, a translation or that string gives an empty result.
std::string platform_file_version_string(const char *path, const char *name)
{
    if (!path || !name)
        return "";
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path, &ignored);
    if (size == 0)
        return "";
    std::vector<char> data(size);
    if (!GetFileVersionInfoA(path, 0, size, data.data()))
        return "";
    // The query points this into `data`, as it does `value` below. Nothing is freed separately,
    // and neither pointer may outlive the vector.
    struct Translation {
        WORD language;
        WORD codePage;
    } *translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void **>(&translations), &length) ||
        length < sizeof(Translation))
        return "";
    char query[128];
    snprintf(query, sizeof query, "\\StringFileInfo\\%04x%04x\\%s", translations[0].language, translations[0].codePage,
             name);
    char *value = nullptr;
    if (!VerQueryValueA(data.data(), query, reinterpret_cast<void **>(&value), &length) || !value)
        return "";
    // The length counts characters and may include the terminator.
    return std::string(value, strnlen(value, length));
}

namespace {
// Global because an atexit handler takes no arguments. It is filled before the handler is
// registered.
UINT g_consoleCodePage = 0;
void restoreConsoleCodePage() { SetConsoleOutputCP(g_consoleCodePage); }
} // namespace

void platform_console_output_utf8()
{
    // Standard error too: findings and errors go there, maybe with the listing in a file.
    DWORD mode = 0;
    if (!GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) && !GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode))
        return;
    // The code page belongs to the console and outlives this process, so the shell would keep
    // UTF-8 afterwards. The restoring handler is registered only when the page was really changed.
    g_consoleCodePage = GetConsoleOutputCP();
    if (g_consoleCodePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
        atexit(restoreConsoleCodePage);
}

// Gives a name such as "en-US" for the language of the user's interface, which can differ from the
// one set for dates and numbers. Empty when the system has no name for it.
std::string platform_user_language()
{
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    if (LCIDToLocaleName(MAKELCID(GetUserDefaultUILanguage(), SORT_DEFAULT), name, LOCALE_NAME_MAX_LENGTH, 0) == 0)
        return "";
    std::string text;
    for (const wchar_t *c = name; *c != L'\0'; ++c)
        text += static_cast<char>(*c < 0x80 ? *c : '?'); // locale names are ASCII
    return text;
}

std::string platform_native_path(const std::string &path) { return path; }

std::vector<std::string> platform_variable_names()
{
    std::vector<std::string> names;
    char *block = GetEnvironmentStringsA();
    if (block == nullptr)
        return names;
    for (const char *entry = block; *entry != '\0'; entry += strlen(entry) + 1) {
        // Entries such as "=C:=C:\" name a drive's current directory, no variable.
        const char *equals = entry[0] == '=' ? nullptr : strchr(entry, '=');
        if (equals != nullptr)
            names.emplace_back(entry, static_cast<size_t>(equals - entry));
    }
    FreeEnvironmentStringsA(block);
    return names;
}

std::string platform_host_name()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    // On entry this is the room including the terminator; on return it is the length without it,
    // which the result is built from.
    DWORD size = sizeof name;
    if (!GetComputerNameA(name, &size))
        return "";
    return std::string(name, size);
}

bool platform_is_terminal(FILE *stream)
{
    if (stream == nullptr)
        return false;
    const intptr_t handle = _get_osfhandle(_fileno(stream));
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a real console, so the NUL device, which is also a character
    // device, does not count as a terminal.
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}

// Opens a disk file for reading and gives a number that tells it from others. Since a rename
// within a volume keeps the file index, a reader can compare identities to see whether a path now
// leads to another file. On failure the stream is null and the identity stays 0.
FILE *platform_open_identified(const char *path, unsigned long long &identity)
{
    identity = 0;
    // Shared for deletion too, so that the library's rotation can rename the
    // file while it is read.
    HANDLE handle = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return nullptr;
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        CloseHandle(handle);
        return nullptr;
    }
    // From here on the descriptor owns the handle, and later the stream owns the descriptor. That
    // is why each failure below closes only the outermost owner; closing the handle as well would
    // close it twice.
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    FILE *stream = _fdopen(fd, "rb");
    if (stream == nullptr) {
        _close(fd);
        return nullptr;
    }
    const unsigned long long index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    // Volume serial 1 and index 5 give 0x10000000005.
    identity = (static_cast<unsigned long long>(info.dwVolumeSerialNumber) << 40) ^ index;
    return stream;
}

// A file deleted while open can keep its name taken until the last handle closes, so callers
// cannot count on reusing the name before then.
bool platform_open_file_frees_its_name() { return false; }


struct PlatformWatch {
    HANDLE change;
};

// Change notifications exist for directories, not single files, so the file's directory is
// watched. A change to a neighbouring file wakes the waiter too, and the caller must look at its
// own file to learn what happened.
PlatformWatch *platform_watch_open(const char *path)
{
    std::string directory = withBackslashes(path);
    const size_t separator = directory.rfind('\\');
    directory = separator == std::string::npos ? std::string(".") : directory.substr(0, separator + 1);
    HANDLE change = FindFirstChangeNotificationA(
        directory.c_str(), FALSE, FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (change == INVALID_HANDLE_VALUE)
        return nullptr;
    auto *watch = new (std::nothrow) PlatformWatch{change};
    if (watch == nullptr)
        FindCloseChangeNotification(change);
    return watch;
}

// True means "look at the file again", not that a change was seen. With a timeout of 1000 the wait
// stops after 50 ms and still returns true; with 20 it waits the full 20 ms and returns false if
// nothing came.
bool platform_watch_wait(PlatformWatch *watch, int timeoutMilliseconds)
{
    // The system may report growth late while written data is still in its cache, so no single
    // wait relies on the notification for longer than this many milliseconds.
    constexpr int kLateGrowth = 50;
    const DWORD wait = static_cast<DWORD>(timeoutMilliseconds < kLateGrowth ? timeoutMilliseconds : kLateGrowth);
    if (watch == nullptr)
        return false;
    if (WaitForSingleObject(watch->change, wait) != WAIT_OBJECT_0)
        return wait < static_cast<DWORD>(timeoutMilliseconds);
    // Arms the notification again. Without this the handle would stay signalled and each later
    // wait would return at once.
    FindNextChangeNotification(watch->change);
    return true;
}

void platform_watch_close(PlatformWatch *watch)
{
    if (watch == nullptr)
        return;
    FindCloseChangeNotification(watch->change);
    delete watch;
}

namespace {

// Carries the function and its argument through the one pointer a thread receives. It lives on the
// starter's stack, which holds because the starter waits for the thread to end.
struct StackJob {
    void (*work)(void *);
    void *argument;
};

DWORD WINAPI runJob(LPVOID job)
{
    auto *made = static_cast<StackJob *>(job);
    made->work(made->argument);
    return 0;
}

} // namespace

int platform_run_on_small_stack(size_t stackSize, void (*work)(void *), void *argument, bool &belowIntact)
{
    StackJob job{work, argument};
    belowIntact = true;
    // With this flag the size is the stack's reservation, the limit it can grow to. Without it the
    // size would only set the memory committed at the start, and the reservation would be no
    // smaller than the executable's default.
    HANDLE thread = CreateThread(nullptr, stackSize, runJob, &job, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (!thread)
        return -1;
    DWORD waited = WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return waited == WAIT_OBJECT_0 ? 0 : -1;
}

// Counts by taking slots until none is left, then gives them all back. In between, a TlsAlloc on
// another thread fails, so this should run while no other thread needs a slot.
int platform_free_thread_slots()
{
    std::vector<DWORD> taken;
    for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;)
        taken.push_back(slot);
    for (DWORD slot : taken)
        TlsFree(slot);
    return static_cast<int>(taken.size());
}

unsigned long long platform_private_bytes()
{
    PROCESS_MEMORY_COUNTERS_EX counters = {};
    // The size tells the system that the extended record is meant, the one with PrivateUsage,
    // although the call takes a pointer to the shorter type.
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS *>(&counters),
                              sizeof counters))
        return 0;
    return counters.PrivateUsage;
}

// ---- The tool's paths ---------------------------------------------------

// The C runtime's own Unicode arguments (msvcrt.dll), as a wmain receives them.
extern "C" int __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***environment, int expand, int *newMode);

namespace {

std::wstring wideFrom(const std::string &text, UINT codePage)
{
    if (text.empty())
        return std::wstring();
    const int length = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(length > 0 ? length : 0), L'\0');
    if (length > 0)
        MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

// `exact`, when given, tells whether every character had a form of its own in the code page. Empty
// text counts as exact; a failed conversion gives empty text and false.
std::string narrowFrom(const std::wstring &wide, UINT codePage, bool *exact = nullptr)
{
    if (exact)
        *exact = true;
    if (wide.empty())
        return std::string();
    BOOL usedDefault = FALSE;
    // Without best fit: a character with no form of its own is reported, not replaced by a neighbour.
    const DWORD flags = codePage == CP_UTF8 ? 0 : WC_NO_BEST_FIT_CHARS;
    // For UTF-8 the call fails if it is asked about default characters, so null is passed there.
    BOOL *asked = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, asked);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    if (length > 0)
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr,
                            asked);
    if (exact)
        *exact = length > 0 && !usedDefault;
    return text;
}

} // namespace

std::vector<std::string> platform_arguments(int argc, char **argv)
{
    int count = 0, newMode = 0;
    wchar_t **wide = nullptr, **environment = nullptr;
    std::vector<std::string> arguments;
    // The runtime's Unicode arguments are used only if their count agrees with argc, so that both
    // lists describe the same command line. Wildcards are not expanded, and the program's name at
    // index 0 is left out, as in the fallback below.
    if (__wgetmainargs(&count, &wide, &environment, 0, &newMode) == 0 && wide && count == argc) {
        for (int i = 1; i < count; ++i)
            arguments.push_back(narrowFrom(wide[i], CP_UTF8));
        return arguments;
    }
    for (int i = 1; i < argc; ++i)
        arguments.push_back(platform_utf8_from_ansi(argv[i]));
    return arguments;
}

bool platform_ansi_from_utf8(const std::string &utf8, std::string &ansi)
{
    // Malformed input is caught by the round trip: a lone byte 0xFF becomes U+FFFD, which goes
    // back as three bytes and no longer equals the input. `ansi` is filled even when the result is
    // false.
    const std::wstring wide = wideFrom(utf8, CP_UTF8);
    bool exact = true;
    ansi = narrowFrom(wide, CP_ACP, &exact);
    // Text that is not well-formed UTF-8 has no exact form either.
    return (exact || utf8.empty()) && narrowFrom(wide, CP_UTF8) == utf8;
}

std::string platform_utf8_from_ansi(const std::string &ansi) { return narrowFrom(wideFrom(ansi, CP_ACP), CP_UTF8); }

FILE *platform_open_file(const std::string &path, const char *mode)
{
    return _wfopen(wideFrom(withBackslashes(path), CP_UTF8).c_str(), wideFrom(mode, CP_UTF8).c_str());
}

void platform_binary_standard_output()
{
    // What was printed so far leaves under the old mode, with its line ends translated; later
    // output keeps "\n" as a single byte.
    fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}

// Writes the bytes to a new file beside the target and swaps it in only when complete, so a failed
// write leaves the old contents in place. The target must already exist, since ReplaceFileW
// replaces and does not create. On failure the temporary file is deleted and `error` says why.
bool platform_replace_file(const std::string &path, const std::string &bytes, std::string &error)
{
    // ReplaceFileW wants the full path (Wine refuses a relative one).
    const std::wstring given = wideFrom(withBackslashes(path), CP_UTF8);
    std::wstring target(MAX_PATH, L'\0');
    DWORD length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(target.size()), target.data(), nullptr);
    // When the buffer is too small the result is the size needed, terminator included; when it
    // fits, the length without it. So a result at or above the buffer size asks for one more try
    // with that much room.
    if (length >= target.size()) {
        target.resize(length);
        length = GetFullPathNameW(given.c_str(), static_cast<DWORD>(target.size()), target.data(), nullptr);
    }
    if (length == 0 || length >= target.size()) {
        error = systemMessage(GetLastError());
        return false;
    }
    target.resize(length);
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring temporary;
    for (int attempt = 0; attempt < 16 && file == INVALID_HANDLE_VALUE; ++attempt) {
        unsigned int high = 0, low = 0;
        rand_s(&high);
        rand_s(&low);
        wchar_t name[32];
        _snwprintf(name, sizeof name / sizeof name[0], L".tuxan-%08x%08x", high, low);
        temporary = target + name;
        // Fails on a name that is taken, whoever took it.
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name is worth another try. Other errors, such as a directory that may not
        // be written, would meet every name alike.
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
            break;
    }
    if (file == INVALID_HANDLE_VALUE) {
        error = "cannot create a file beside it: " + systemMessage(GetLastError());
        return false;
    }
    bool written = true;
    for (size_t done = 0; written && done < bytes.size();) {
        DWORD count = 0;
        // WriteFile takes a 32-bit count, so large contents go in pieces of at most 1 GiB. Empty
        // contents skip the loop and leave an empty file.
        const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
        written = WriteFile(file, bytes.data() + done, chunk, &count, nullptr) && count > 0;
        done += count;
    }
    // The data is forced to disk before the swap, so that the target's name does not come to stand
    // for contents still in memory. The error is read before CloseHandle can change it, and the
    // handle is closed before the swap because it shares the file with nobody.
    written = written && FlushFileBuffers(file);
    DWORD failure = written ? 0 : GetLastError();
    CloseHandle(file);
    // ReplaceFileW keeps the replaced file's attributes and security.
    if (written && !ReplaceFileW(target.c_str(), temporary.c_str(), nullptr, 0, nullptr, nullptr)) {
        failure = GetLastError();
        written = false;
    }
    if (!written) {
        DeleteFileW(temporary.c_str());
        error = systemMessage(failure);
    }
    return written;
}

namespace {

// The access list of a private directory: full control for the process's own
// user (its SID, from the process token), inherited by what it holds, and
// nothing for anyone else. (OWNER RIGHTS in its place would leave Wine no
// grant it can map onto the owner's Unix mode bits: 000.) Null when the
// user's SID cannot be had.
PSECURITY_DESCRIPTOR ownUserOnly()
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return nullptr;
    DWORD size = 0;
    // Called without a buffer just to learn the size; its failure is expected. The SID read
    // afterwards points into `user`, so it is turned into text while that vector lives.
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    std::vector<unsigned char> user(size ? size : 1);
    wchar_t *sid = nullptr;
    const bool named = size && GetTokenInformation(token, TokenUser, user.data(), size, &size) &&
                       ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid, &sid);
    CloseHandle(token);
    if (!named)
        return nullptr;
    // The P keeps the temporary directory's own grants from being inherited, which would let
    // others in. OICI passes the single grant on to files and subdirectories.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")";
    LocalFree(sid);
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    // Belongs to the caller, who releases it with LocalFree.
    return descriptor;
}

// Whether this process can make and remove a file in the directory `path`.
bool usable(const std::wstring &path)
{
    // The directory is new and still empty, so the name is free. Closing the handle deletes the
    // probe, which leaves the directory empty and removable.
    const std::wstring probe = path + L"\\probe";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace

// Makes a new directory under the user's temporary one and returns its path in UTF-8, or an empty
// string with `error` filled. The directory remains until the caller removes it.
std::string platform_private_directory(const std::string &prefix, std::string &error)
{
    wchar_t base[MAX_PATH + 1];
    const DWORD length = GetTempPathW(MAX_PATH + 1, base);
    if (length == 0 || length > MAX_PATH) {
        error = "no temporary directory: " + systemMessage(GetLastError());
        return "";
    }
    PSECURITY_DESCRIPTOR descriptor = ownUserOnly();
    if (!descriptor) {
        error = "cannot make an access list for this user alone: " + systemMessage(GetLastError());
        return "";
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    std::string made;
    DWORD failure = 0;
    for (int attempt = 0; attempt < 16 && made.empty(); ++attempt) {
        unsigned int high = 0, low = 0;
        rand_s(&high);
        rand_s(&low);
        char name[32];
        snprintf(name, sizeof name, "-%08x%08x", high, low);
        // The temporary path already ends in a backslash, so prefix "t" with the numbers 1 and 2
        // gives t-0000000100000002 directly inside it.
        const std::wstring path = base + wideFrom(prefix + name, CP_UTF8);
        // Fails on a name that is taken, whoever took it: that one is left
        // alone. One made here that cannot be used goes before the next try.
        if (!CreateDirectoryW(path.c_str(), &attributes)) {
            failure = GetLastError();
            if (failure != ERROR_ALREADY_EXISTS)
                RemoveDirectoryW(path.c_str());
        } else if (usable(path)) {
            made = narrowFrom(path, CP_UTF8);
        } else {
            // Set by hand, since the calls made after the failed probe may have changed the
            // last-error. If all tries fail, the message reports the last one's reason.
            failure = ERROR_ACCESS_DENIED;
            RemoveDirectoryW(path.c_str());
        }
    }
    LocalFree(descriptor);
    if (made.empty())
        error = "cannot create a directory in " + narrowFrom(base, CP_UTF8) + ": " + systemMessage(failure);
    return made;
}

// Holds what is needed to undo the capture: a duplicate of what descriptor 2 was before, and the
// path of the file to read back and delete.
struct PlatformCapture {
    int saved;
    std::wstring path;
};

// Points descriptor 2 at a new file until platform_capture_end. Null means that nothing is
// redirected and no file of this call is left behind.
PlatformCapture *platform_capture_standard_error(const std::string &path)
{
    std::wstring wide = wideFrom(path, CP_UTF8);
    for (wchar_t &c : wide)
        c = c == L'/' ? L'\\' : c;
    auto *capture = new (std::nothrow) PlatformCapture{-1, wide};
    if (capture == nullptr)
        return nullptr;
    // Text already buffered goes to the old destination and not into the capture.
    fflush(stderr);
    // The C run-time's descriptor 2 is what every module's stderr writes to.
    const int file = _wopen(wide.c_str(), _O_RDWR | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    capture->saved = file < 0 ? -1 : _dup(2);
    if (capture->saved < 0 || _dup2(file, 2) != 0) {
        if (capture->saved >= 0)
            _close(capture->saved);
        // The file was opened with _O_EXCL, so a valid descriptor proves that this call created it
        // and may delete it. An existing file at the path makes the open fail and is left alone.
        if (file >= 0) {
            _close(file);
            _wunlink(wide.c_str());
        }
        delete capture;
        return nullptr;
    }
    _close(file);
    return capture;
}

std::string platform_capture_end(PlatformCapture *capture)
{
    std::string written;
    if (capture == nullptr)
        return written;
    // The order matters: buffered text must reach the file while descriptor 2 still leads there.
    // Restoring 2 then closes this process's last descriptor on the file, so it can be read from
    // the start and deleted.
    fflush(stderr);
    _dup2(capture->saved, 2);
    _close(capture->saved);
    if (FILE *file = _wfopen(capture->path.c_str(), L"rb")) {
        char block[4096];
        size_t got;
        while ((got = fread(block, 1, sizeof block, file)) > 0)
            written.append(block, got);
        fclose(file);
    }
    _wunlink(capture->path.c_str());
    delete capture;
    return written;
}
