// A platform table that keeps a fuzz target's files inside one scratch
// directory: paths that leave it are refused as if they did not exist, and the
// standard streams are /dev/null, so that a fuzzed appender name can neither
// touch other files nor flood the fuzzer's output.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace sandbox {

inline std::string &directory()
{
    static std::string path;
    return path;
}

inline std::string slashed(const char *path)
{
    std::string text = path ? path : "";
    for (char &c : text)
        if (c == '\\')
            c = '/';
    return text;
}

// The file in the scratch directory that `path` names: a plain name, or the
// directory's own path followed by one; empty for any other path.
inline std::string inside(const char *path)
{
    std::string text = slashed(path);
    const std::string &base = directory();
    if (text.compare(0, base.size() + 1, base + "/") == 0)
        text.erase(0, base.size() + 1);
    if (text.empty() || text == "." || text == ".." || text.find('/') != std::string::npos)
        return {};
    return base + "/" + text;
}

inline FILE *nullStream()
{
    static FILE *stream = fopen("/dev/null", "w");
    return stream;
}

inline FILE *sandboxFopen(const char *path, const char *mode)
{
    std::string file = inside(path);
    return file.empty() ? nullptr : platform_system().fopen(file.c_str(), mode);
}
inline FILE *sandboxFopenAppend(const char *path)
{
    std::string file = inside(path);
    return file.empty() ? nullptr : platform_system().fopenAppend(file.c_str());
}
inline int sandboxRemove(const char *path)
{
    std::string file = inside(path);
    return file.empty() ? -1 : platform_system().remove(file.c_str());
}
inline int sandboxRename(const char *from, const char *to)
{
    std::string source = inside(from), target = inside(to);
    return source.empty() || target.empty() ? -1 : platform_system().rename(source.c_str(), target.c_str());
}
inline int sandboxAccess(const char *path, int mode)
{
    std::string file = inside(path);
    return file.empty() ? -1 : platform_system().access(file.c_str(), mode);
}
inline FILE *sandboxStream() { return nullStream(); }

// Makes the scratch directory and installs the table. Once per process (the
// fuzzer reads its corpus by relative paths: the current directory stays).
inline void install()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    char pattern[] = "/tmp/tuxan-fuzz-XXXXXX";
    if (!mkdtemp(pattern))
        abort();
    directory() = pattern;
    static PlatformCalls calls = platform_system();
    calls.fopen = sandboxFopen;
    calls.fopenAppend = sandboxFopenAppend;
    calls.remove = sandboxRemove;
    calls.rename = sandboxRename;
    calls.access = sandboxAccess;
    calls.standardError = sandboxStream;
    calls.standardOutput = sandboxStream;
    platform_install(&calls);
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(directory(), ignored);
    });
}

// Removes every file of the scratch directory except `kept`.
inline void clear(const std::string &kept)
{
    std::error_code ignored;
    for (const auto &entry : std::filesystem::directory_iterator(directory(), ignored))
        if (entry.path().filename() != kept)
            std::filesystem::remove_all(entry.path(), ignored);
}

// Writes `bytes` to `path` (a file of the scratch directory); aborts when it cannot.
inline void writeFile(const std::string &path, std::string_view bytes)
{
    FILE *out = fopen(path.c_str(), "wb");
    if (out == nullptr || (!bytes.empty() && fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()))
        abort();
    fclose(out);
}

} // namespace sandbox
