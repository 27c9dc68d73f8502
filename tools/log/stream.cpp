// Reading the log and its numbered backups in the order they were written.
#include "tools/log/stream.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "platform/process.h"
#include "support/rules.h"
#include "tools/tracefiles.h"

namespace {

constexpr size_t kBlock = 64 * 1024;
// A longer line is not the library's (it cuts its own at 9999 characters):
// it is delivered in pieces, each unreadable.
constexpr size_t kLongestLine = 64 * 1024;

struct Closer {
    void operator()(std::FILE *file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, Closer>;

File openForReading(const std::string &path, unsigned long long &identity)
{
    return File(platform_open_identified(path.c_str(), identity));
}

} // namespace

TraceStream::TraceStream(std::string logPath) : path(std::move(logPath)) {}

void TraceStream::readFrom(std::FILE *file, const std::string &name, long long from, bool whole, const Sink &sink)
{
    if (partialFile != name) {
        flush(sink);
        partialFile = name;
    }
    if (from > 0 && std::fseek(file, static_cast<long>(from), SEEK_SET) != 0)
        return;
    std::vector<char> block(kBlock);
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        offset += static_cast<long long>(got);
        std::string_view data(block.data(), got);
        while (!data.empty()) {
            const size_t end = data.find('\n');
            if (end == std::string_view::npos) {
                partial.append(data);
                if (partial.size() >= kLongestLine)
                    flush(sink);
                break;
            }
            if (partial.empty()) {
                sink(data.substr(0, end), name, ++lineNumber);
            } else {
                partial.append(data.substr(0, end));
                sink(partial, name, ++lineNumber);
                partial.clear();
            }
            data.remove_prefix(end + 1);
        }
    }
    if (whole)
        flush(sink);
}

void TraceStream::flush(const Sink &sink)
{
    if (!partial.empty())
        sink(partial, partialFile, ++lineNumber);
    partial.clear();
}

bool TraceStream::readAll(const Sink &sink)
{
    // Newest first: a rotation between two opens moves files towards higher
    // numbers, which are opened later, so a file can only be met twice.
    struct Opened {
        std::string name;
        File file;
        unsigned long long identity;
    };
    std::vector<Opened> files;
    std::vector<unsigned long long> seen;
    const auto open = [&](const std::string &name) {
        unsigned long long id = 0;
        File file = openForReading(name, id);
        if (!file)
            return;
        for (unsigned long long other : seen) {
            if (id != 0 && id == other)
                return;
        }
        seen.push_back(id);
        files.push_back({name, std::move(file), id});
    };
    open(path);
    const bool haveLog = !files.empty();
    for (int number = 1; number <= kMaxBackups; ++number) {
        if (const std::optional<std::string> backup = backupName(path, number))
            open(*backup);
    }
    if (files.empty())
        return false;
    for (size_t i = files.size(); i-- > (haveLog ? 1 : 0);) {
        lineNumber = 0;
        offset = 0;
        readFrom(files[i].file.get(), files[i].name, 0, true, sink);
    }
    lineNumber = 0;
    offset = 0;
    if (haveLog) {
        identity = files[0].identity;
        readFrom(files[0].file.get(), files[0].name, 0, false, sink);
    }
    return true;
}

void TraceStream::poll(const Sink &sink)
{
    unsigned long long id = 0;
    File log = openForReading(path, id);
    if (log && identity != 0 && id == identity) {
        if (std::fseek(log.get(), 0, SEEK_END) == 0 && std::ftell(log.get()) < offset) {
            // Emptied in place: start it again.
            partial.clear();
            offset = 0;
            lineNumber = 0;
        }
        readFrom(log.get(), path, offset, false, sink);
        return;
    }
    if (identity != 0) {
        // Rotated: find the file followed among the backups.
        for (int number = 1; number <= kMaxBackups; ++number) {
            const std::optional<std::string> name = backupName(path, number);
            unsigned long long backupId = 0;
            File backup = name ? openForReading(*name, backupId) : nullptr;
            if (!backup || backupId != identity)
                continue;
            // Keep the log's line numbers: the rest of the same file.
            partialFile = *name;
            readFrom(backup.get(), *name, offset, true, sink);
            for (int newer = number - 1; newer >= 1; --newer) {
                const std::optional<std::string> newerName = backupName(path, newer);
                unsigned long long ignored = 0;
                if (File file = newerName ? openForReading(*newerName, ignored) : nullptr) {
                    lineNumber = 0;
                    readFrom(file.get(), *newerName, 0, true, sink);
                }
            }
            break;
        }
    }
    flush(sink);
    if (!log) {
        identity = 0;
        return;
    }
    identity = id;
    offset = 0;
    lineNumber = 0;
    readFrom(log.get(), path, 0, false, sink);
}
