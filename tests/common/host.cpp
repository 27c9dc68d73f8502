// tuxan_host: the one test host. Loads the product library at run time,
// binds its exports with tuxan_bind_exports and runs a script of calls and
// file steps, printing every answer in a stable text form.
//
//   tuxan_host [--stack=<bytes>] <library path> <step>...
//   tuxan_host --cycles=<n> <library path> <step>...
//   tuxan_host --threads=<n> <library path> <step>...
//
// With --cycles the script is run <n> times, each time loading the library,
// running the steps and unloading it, printing nothing but, after the first
// tenth of the cycles and after the last, "cycle <i> slots <free> bytes
// <private>": the thread-local-storage slots still free and the private
// memory in use, which a library that keeps nothing leaves flat.
//
// With --threads the library is loaded once and the whole script runs on <n>
// threads at once, started together; once all have ended, each thread's
// answers are printed after a line "thread <i>", in the order of the threads.
//
// With --stack the whole run (load, script, unload) takes place on a thread of
// that many bytes of stack with a guard page below it, as on the small
// thread stacks of server hosts; a last line "below intact" or "below
// changed" tells whether the memory below the guard page kept its bytes.
//
// Calls, one command-line argument each:
//   LitNombreResources              count
//   LitTableResources=<size>        declared buffer size in bytes, 0 to 65535
//   LitCheminExe
//   LitNombreProtocoles
//   LitTableProtocoles=<size>
//   Bri_LireVersion                 Bri_LireVersion=null passes a null pointer
//   DonneNombreRessources           DonneNombreRessources=null
//   DonneTableRessources=<capacity> =null: null array, =nullcount: null count
//   LitConfigSection
//   unload                          closes the library (detach); must be last
//
// File steps between calls, each printing "<step> ok" or "<step> failed":
//   remove=<path>                   removes a file or an empty directory
//   mkdir=<path>                    creates a directory
//   copy=<from>|<to>                writes <to> (created, or truncated in place)
//                                   with the bytes of <from>
//   await=<path>                    waits until <path> exists, at most 120 s
//                                   ("failed" past that)
//   pause=<milliseconds>            sleeps, at most 60000 ms
//
// Timing, for cases where a call must not stall:
//   slowest                         prints "slowest <ms> ms", the longest call
//                                   since the start or the previous "slowest"
//   spent                           prints "spent <ms> ms", the time all calls
//                                   took since the start or the previous "spent"
//
// Without "unload" the library stays loaded until the host exits, when the
// system detaches it, as it does for most calling modules.
//
// Output, one line per call, then dump lines indented by two blanks:
//   <call> code=0x<4 hex digits> <name>=<value>...
//   "  record <i> <hex>"  one per written record slot (102, 262 or 26 bytes)
//   "  overrun"           when bytes past the declared size were written
// Every out argument and buffer is filled beforehand with 0xA5 bytes, so a
// value left untouched shows as such (count=42405, 0xa5 bytes in dumps).
// Buffers are dumped in whole record slots up to the last byte written
// ("written=<bytes>" gives that length). Texts print as "..." with bytes
// outside 0x20-0x7E as \xNN. Exit status: 0 after the script ran, 2 when the
// library, an export or the small stack could not be had, 3 for a malformed
// step.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "config/tuxanw64_exports.h"
#include "platform/host/libraries.h"
#include "platform/host/processes.h"

namespace {

constexpr unsigned char kFill = 0xA5;
constexpr size_t kGuard = 512;

// Written at once, so that the lines before a crash are not lost.
bool quiet = false; // --cycles between its reports
// A thread of --threads keeps its answers here until all have ended.
thread_local std::string *t_answers = nullptr;

void emit(const std::string &line)
{
    if (quiet)
        return;
    if (t_answers) {
        *t_answers += line + "\n";
        return;
    }
    std::string text = line + "\n";
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

std::string hex(const unsigned char *bytes, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
    }
    return text;
}

std::string quoted(const char *text, size_t size)
{
    std::string result = "\"";
    for (size_t i = 0; i < size && text[i]; ++i) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte <= 0x7E && byte != '"' && byte != '\\') {
            result += static_cast<char>(byte);
        } else {
            char escaped[8];
            snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            result += escaped;
        }
    }
    return result + "\"";
}

std::string codeText(uint16_t code)
{
    char text[16];
    snprintf(text, sizeof text, "code=0x%04x", code);
    return text;
}

// Length up to the last byte that differs from the fill.
size_t writtenLength(const std::vector<unsigned char> &buffer, size_t limit)
{
    size_t length = limit;
    while (length > 0 && buffer[length - 1] == kFill)
        --length;
    return length;
}

// Dumps the written record slots of `buffer` (declared size `declared`).
void dumpRecords(const std::vector<unsigned char> &buffer, size_t declared, size_t recordSize)
{
    size_t written = writtenLength(buffer, declared);
    for (size_t offset = 0, i = 0; offset < written; offset += recordSize, ++i) {
        size_t size = offset + recordSize <= declared ? recordSize : declared - offset;
        emit("  record " + std::to_string(i) + " " + hex(buffer.data() + offset, size));
    }
    if (writtenLength(buffer, buffer.size()) > declared)
        emit("  overrun");
}

bool parseNumber(const std::string &text, unsigned long maximum, unsigned long &value)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    value = strtoul(text.c_str(), nullptr, 10);
    return value <= maximum;
}

void countCall(const char *name, uint16_t (*call)(uint16_t *), bool nullPointer)
{
    uint16_t count;
    memset(&count, kFill, sizeof count);
    uint16_t code = call(nullPointer ? nullptr : &count);
    emit(std::string(name) + " " + codeText(code) + " count=" + std::to_string(count));
}

void tableCall(const char *name, uint16_t (*call)(void *, uint16_t *), unsigned long declared, size_t recordSize)
{
    std::vector<unsigned char> buffer(declared + kGuard, kFill);
    auto size = static_cast<uint16_t>(declared);
    uint16_t code = call(buffer.data(), &size);
    emit(std::string(name) + " " + codeText(code) + " size=" + std::to_string(size) +
         " written=" + std::to_string(writtenLength(buffer, declared)));
    dumpRecords(buffer, declared, recordSize);
}

bool copyInPlace(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return in.good() || in.eof() ? static_cast<bool>(out.flush()) : false;
}

// Whether `path` came to exist within 120 s.
bool awaitPath(const std::string &path)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    std::error_code error;
    while (!std::filesystem::exists(path, error)) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool sleepFor(unsigned long milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    return true;
}

// The longest call since the start or the last "slowest" step, and the
// time of all calls since the start or the last "spent" step.
thread_local std::chrono::steady_clock::duration slowestCall{};
thread_local std::chrono::steady_clock::duration spentInCalls{};

std::string inMilliseconds(std::chrono::steady_clock::duration duration)
{
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()) + " ms";
}

// Runs one file step; false when `step` is none.
bool fileStep(const std::string &name, const std::string &argument, const std::string &step)
{
    namespace fs = std::filesystem;
    std::error_code error;
    bool done;
    unsigned long milliseconds = 0;
    if (name == "remove" && !argument.empty())
        done = fs::remove(argument, error);
    else if (name == "mkdir" && !argument.empty())
        done = fs::create_directory(argument, error);
    else if (name == "copy" && argument.find('|') != std::string::npos)
        done = copyInPlace(argument.substr(0, argument.find('|')), argument.substr(argument.find('|') + 1));
    else if (name == "await" && !argument.empty())
        done = awaitPath(argument);
    else if (name == "pause" && parseNumber(argument, 60000, milliseconds))
        done = sleepFor(milliseconds);
    else
        return false;
    emit(step + (done ? " ok" : " failed"));
    return true;
}

// Runs one call or file step; false when it is malformed.
bool run(const TuxanExports &dll, const std::string &call)
{
    size_t equals = call.find('=');
    std::string name = call.substr(0, equals);
    std::string argument = equals == std::string::npos ? "" : call.substr(equals + 1);
    unsigned long number = 0;

    if (name == "slowest" && argument.empty()) {
        emit("slowest " + inMilliseconds(slowestCall));
        slowestCall = {};
        return true;
    }
    if (name == "spent" && argument.empty()) {
        emit("spent " + inMilliseconds(spentInCalls));
        spentInCalls = {};
        return true;
    }
    const auto start = std::chrono::steady_clock::now();
    if (name == "LitNombreResources" && argument.empty()) {
        countCall("LitNombreResources", dll.LitNombreResources, false);
    } else if (name == "LitNombreProtocoles" && argument.empty()) {
        countCall("LitNombreProtocoles", dll.LitNombreProtocoles, false);
    } else if (name == "DonneNombreRessources" && (argument.empty() || argument == "null")) {
        countCall("DonneNombreRessources", dll.DonneNombreRessources, argument == "null");
    } else if (name == "LitTableResources" && parseNumber(argument, 65535, number)) {
        tableCall("LitTableResources", dll.LitTableResources, number, sizeof(ResourceRecord));
    } else if (name == "LitTableProtocoles" && parseNumber(argument, 65535, number)) {
        tableCall("LitTableProtocoles", dll.LitTableProtocoles, number, sizeof(ProtocolRecord));
    } else if (name == "LitCheminExe" && argument.empty()) {
        std::vector<unsigned char> buffer(255 + kGuard, kFill);
        uint16_t code = dll.LitCheminExe(reinterpret_cast<char *>(buffer.data()));
        size_t written = writtenLength(buffer, buffer.size());
        emit("LitCheminExe " + codeText(code) +
             " directory=" + (written ? quoted(reinterpret_cast<char *>(buffer.data()), written) : std::string("-")) +
             " written=" + std::to_string(written));
    } else if (name == "Bri_LireVersion" && (argument.empty() || argument == "null")) {
        unsigned char version[8];
        memset(version, kFill, sizeof version);
        uint16_t code = dll.Bri_LireVersion(argument == "null" ? nullptr : reinterpret_cast<char *>(version));
        emit("Bri_LireVersion " + codeText(code) + " bytes=" + hex(version, sizeof version));
    } else if (name == "DonneTableRessources" &&
               (argument == "null" || argument == "nullcount" || parseNumber(argument, 65535, number))) {
        std::vector<unsigned char> buffer((number + 2) * sizeof(CompactResourceRecord), kFill);
        auto count = static_cast<uint16_t>(number);
        uint16_t code = dll.DonneTableRessources(
            argument == "null" ? nullptr : reinterpret_cast<CompactResourceRecord *>(buffer.data()),
            argument == "nullcount" ? nullptr : &count);
        size_t declared = number * sizeof(CompactResourceRecord);
        emit("DonneTableRessources " + codeText(code) + " count=" + std::to_string(count) +
             " written=" + std::to_string(writtenLength(buffer, declared)));
        dumpRecords(buffer, declared, sizeof(CompactResourceRecord));
    } else if (name == "LitConfigSection" && argument.empty()) {
        int32_t values[3];
        memset(values, kFill, sizeof values);
        uint16_t code = dll.LitConfigSection(&values[0], &values[1], &values[2]);
        emit("LitConfigSection " + codeText(code) + " channels=" + std::to_string(values[0]) +
             " retries=" + std::to_string(values[1]) + " delay=" + std::to_string(values[2]));
    } else {
        return fileStep(name, argument, call);
    }
    const auto took = std::chrono::steady_clock::now() - start;
    slowestCall = std::max(slowestCall, took);
    spentInCalls += took;
    return true;
}

struct Script {
    const char *library;
    std::vector<const char *> steps;
    int status = 0;
    unsigned long threads = 0; // --threads: the steps run on that many threads at once
};

// The steps on `script.threads` threads at once, let go together.
void runOnThreads(Script &script, const TuxanExports &dll)
{
    std::vector<std::string> answers(script.threads);
    std::vector<int> statuses(script.threads, 0);
    std::atomic<unsigned long> ready{0};
    std::vector<std::thread> threads;
    for (unsigned long t = 0; t < script.threads; ++t)
        threads.emplace_back([&, t] {
            t_answers = &answers[t];
            ready.fetch_add(1);
            while (ready.load() < script.threads)
                std::this_thread::yield();
            for (const char *step : script.steps)
                if (!run(dll, step)) {
                    emit(std::string("malformed call ") + step);
                    statuses[t] = 3;
                    break;
                }
        });
    for (std::thread &thread : threads)
        thread.join();
    for (unsigned long t = 0; t < script.threads; ++t) {
        emit("thread " + std::to_string(t));
        fwrite(answers[t].data(), 1, answers[t].size(), stdout);
        if (statuses[t] != 0)
            script.status = statuses[t];
    }
    fflush(stdout);
}

// Loads the library, runs the steps and leaves it loaded unless the last
// step unloads it.
void runScript(void *argument)
{
    Script &script = *static_cast<Script *>(argument);
    void *library = platform_library_open(script.library);
    if (!library) {
        emit("cannot load library: " + platform_library_error());
        script.status = 2;
        return;
    }
    TuxanExports dll{};
    // Every export looked up, so that all the missing ones are listed.
    const int missing = tuxan_bind_exports(
        dll, [library](const char *name) { return platform_library_symbol(library, name); },
        [](const char *name) { emit(std::string("missing export ") + name); });
    if (missing != 0) {
        script.status = 2;
        return;
    }
    if (script.threads != 0) {
        runOnThreads(script, dll);
        return;
    }
    for (size_t i = 0; i < script.steps.size(); ++i) {
        if (strcmp(script.steps[i], "unload") == 0 && i + 1 == script.steps.size()) {
            int closed = platform_library_close(library);
            emit(std::string("unload ") + (closed == 0 ? "ok" : "failed"));
            break;
        }
        if (!run(dll, script.steps[i])) {
            emit(std::string("malformed call ") + script.steps[i]);
            script.status = 3;
            break;
        }
    }
}

} // namespace

// --cycles: the script run `cycles` times, each ending with an unload.
int runCycles(Script &script, unsigned long cycles)
{
    script.steps.push_back("unload");
    quiet = true;
    for (unsigned long cycle = 1; cycle <= cycles; ++cycle) {
        runScript(&script);
        if (script.status != 0)
            return script.status;
        if (cycle == cycles / 10 || cycle == cycles) {
            quiet = false;
            emit("cycle " + std::to_string(cycle) + " slots " + std::to_string(platform_free_thread_slots()) +
                 " bytes " + std::to_string(platform_private_bytes()));
            quiet = true;
        }
    }
    return 0;
}

int main(int argc, char **argv)
{
    int first = 1;
    unsigned long stackSize = 0;
    unsigned long cycles = 0;
    if (argc > 1 && strncmp(argv[1], "--cycles=", 9) == 0) {
        if (!parseNumber(argv[1] + 9, 1ul << 20, cycles) || cycles < 10) {
            fprintf(stderr, "tuxan_host: bad cycle count %s\n", argv[1] + 9);
            return 3;
        }
        first = 2;
    }
    unsigned long threads = 0;
    if (argc > 1 && strncmp(argv[1], "--threads=", 10) == 0) {
        if (!parseNumber(argv[1] + 10, 256, threads) || threads == 0) {
            fprintf(stderr, "tuxan_host: bad thread count %s\n", argv[1] + 10);
            return 3;
        }
        first = 2;
    }
    if (argc > 1 && strncmp(argv[1], "--stack=", 8) == 0) {
        if (!parseNumber(argv[1] + 8, 1ul << 20, stackSize) || stackSize == 0) {
            fprintf(stderr, "tuxan_host: bad stack size %s\n", argv[1] + 8);
            return 3;
        }
        first = 2;
    }
    if (argc < first + 1) {
        fprintf(stderr, "usage: tuxan_host [--stack=<bytes>] <library> <step>...\n");
        return 3;
    }
    Script script{argv[first], std::vector<const char *>(argv + first + 1, argv + argc)};
    script.threads = threads;
    if (cycles != 0)
        return runCycles(script, cycles);
    if (stackSize == 0) {
        runScript(&script);
        return script.status;
    }
    bool belowIntact = false;
    if (platform_run_on_small_stack(stackSize, runScript, &script, belowIntact) != 0) {
        emit("cannot run the library on a small stack");
        return 2;
    }
    emit(belowIntact ? "below intact" : "below changed");
    return script.status;
}
