// Reading the log and its numbered backups in the order they were written.
#include "tools/log/stream.h"

#include <algorithm>
#include <optional>

#include "platform/process.h"
#include "support/rules.h"
#include "tools/tracefiles.h"

namespace {

constexpr size_t kBlock = 64 * 1024;
// A longer line is not the library's (it cuts its own at 9999 characters): it
// is delivered once, cut, and the rest of it skipped.
constexpr size_t kLongestLine = 64 * 1024;
// The last bytes read of the file followed (lines with their times), looked at
// again before reading on: a file emptied and written again past the same
// length no longer has them.
constexpr size_t kTailKept = 4096;

} // namespace

TraceStream::TraceStream(std::string logPath) : path(std::move(logPath)) {}

bool TraceStream::finished(unsigned long long id) const
{
    return id != 0 && std::find(done.begin(), done.end(), id) != done.end();
}

void TraceStream::readFrom(std::FILE *file, const std::string &name, const Sink &sink)
{
    if (partialFile != name) {
        flush(sink);
        partialFile = name;
    }
    std::clearerr(file);
    std::vector<char> block(kBlock);
    size_t got;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        offset += static_cast<long long>(got);
        std::string_view data(block.data(), got);
        if (data.size() >= kTailKept) {
            tail.assign(data.substr(data.size() - kTailKept));
        } else {
            tail.append(data);
            if (tail.size() > kTailKept)
                tail.erase(0, tail.size() - kTailKept);
        }
        while (!data.empty()) {
            const size_t end = data.find('\n');
            const std::string_view piece = data.substr(0, std::min(end, data.size()));
            if (overlong) {
                // The rest of a line already delivered.
            } else if (end != std::string_view::npos && partial.empty()) {
                sink(piece, name, ++lineNumber);
            } else {
                partial.append(piece.substr(0, std::min(piece.size(), kLongestLine - partial.size())));
                if (partial.size() >= kLongestLine) {
                    sink(partial, name, ++lineNumber);
                    partial.clear();
                    overlong = true;
                } else if (end != std::string_view::npos) {
                    sink(partial, name, ++lineNumber);
                    partial.clear();
                }
            }
            if (end == std::string_view::npos)
                break;
            overlong = false;
            data.remove_prefix(end + 1);
        }
    }
}

void TraceStream::readWhole(std::FILE *file, const std::string &name, const Sink &sink)
{
    lineNumber = 0;
    offset = 0;
    tail.clear();
    readFrom(file, name, sink);
    flush(sink);
}

void TraceStream::flush(const Sink &sink)
{
    if (!partial.empty())
        sink(partial, partialFile, ++lineNumber);
    partial.clear();
    overlong = false;
}

bool TraceStream::readAll(const Sink &sink)
{
    // Newest first: a rotation between two opens moves files towards higher
    // numbers, which are opened later, so a file can only be met twice, and
    // its identity tells.
    struct Opened {
        std::string name;
        File file;
        unsigned long long identity;
    };
    std::vector<Opened> files;
    const auto open = [&](const std::string &name) {
        unsigned long long id = 0;
        File file(platform_open_identified(name.c_str(), id));
        if (!file)
            return false;
        for (const Opened &other : files) {
            if (id != 0 && id == other.identity)
                return false;
        }
        files.push_back({name, std::move(file), id});
        return true;
    };
    const bool haveLog = open(path);
    for (int number = 1; number <= kMaxBackups; ++number) {
        if (const std::optional<std::string> backup = backupName(path, number))
            open(*backup);
    }
    if (files.empty())
        return false;
    for (size_t i = files.size(); i-- > (haveLog ? 1 : 0);) {
        readWhole(files[i].file.get(), files[i].name, sink);
        done.push_back(files[i].identity);
    }
    lineNumber = 0;
    offset = 0;
    tail.clear();
    if (haveLog) {
        identity = files[0].identity;
        followed = std::move(files[0].file);
        readFrom(followed.get(), path, sink);
    }
    return true;
}

void TraceStream::poll(const Sink &sink)
{
    if (followed) {
        // Emptied in place (shorter now, or other bytes where it was read
        // to): read it again from its start.
        bool emptied = std::fseek(followed.get(), 0, SEEK_END) == 0 && std::ftell(followed.get()) < offset;
        if (!emptied && !tail.empty() &&
            std::fseek(followed.get(), static_cast<long>(offset) - static_cast<long>(tail.size()), SEEK_SET) == 0) {
            std::string again(tail.size(), '\0');
            emptied = std::fread(again.data(), 1, again.size(), followed.get()) != again.size() || again != tail;
        }
        if (emptied) {
            partial.clear();
            overlong = false;
            tail.clear();
            offset = 0;
            lineNumber = 0;
        }
        std::fseek(followed.get(), static_cast<long>(offset), SEEK_SET);
        readFrom(followed.get(), path, sink);
    }
    unsigned long long id = 0;
    File log(platform_open_identified(path.c_str(), id));
    if (followed && log && id == identity)
        return;

    // The log is another file now (or none): the one followed is done with.
    const unsigned long long previous = followed ? identity : 0;
    if (followed) {
        flush(sink);
        done.push_back(identity);
        followed.reset();
    }
    // The files that took its place: the backups newer than the one it
    // became, or all of them when it went past the last one.
    struct Backup {
        std::string name;
        File file;
        unsigned long long identity;
    };
    std::vector<Backup> backups; // by number, from 1
    size_t previousAt = 0;       // its number, 0 when it is no backup now
    for (int number = 1; number <= kMaxBackups; ++number) {
        const std::optional<std::string> name = backupName(path, number);
        unsigned long long backupId = 0;
        File file(name ? platform_open_identified(name->c_str(), backupId) : nullptr);
        if (!file)
            continue;
        if (backupId != 0 && backupId == previous && previousAt == 0)
            previousAt = backups.size() + 1;
        backups.push_back({*name, std::move(file), backupId});
    }
    if (previous != 0 && previousAt == 0)
        ++rotatedAway_;
    const size_t newer = previousAt == 0 ? backups.size() : previousAt - 1;
    for (size_t i = newer; i-- > 0;) {
        if (finished(backups[i].identity) || (log && backups[i].identity == id))
            continue;
        readWhole(backups[i].file.get(), backups[i].name, sink);
        done.push_back(backups[i].identity);
    }
    // Only the files still there can be met again.
    std::erase_if(done, [&](unsigned long long known) {
        return std::none_of(backups.begin(), backups.end(), [&](const Backup &b) { return b.identity == known; });
    });
    if (!log || finished(id))
        return;
    followed = std::move(log);
    identity = id;
    offset = 0;
    tail.clear();
    lineNumber = 0;
    readFrom(followed.get(), path, sink);
}
