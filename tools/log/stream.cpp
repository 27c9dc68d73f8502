// Reading the log and its numbered backups in the order they were written.
#include "tools/log/stream.h"

#include <algorithm>
#include <optional>

#include "platform/host/files.h"
#include "support/backups.h"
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
    while (!stopped && (got = std::fread(block.data(), 1, block.size(), file)) > 0) {
        offset += static_cast<long long>(got);
        std::string_view data(block.data(), got);
        if (data.size() >= kTailKept) {
            tail.assign(data.substr(data.size() - kTailKept));
        } else {
            tail.append(data);
            if (tail.size() > kTailKept)
                tail.erase(0, tail.size() - kTailKept);
        }
        while (!data.empty() && !stopped) {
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
        readFrom(files[0].file.get(), path, sink);
        if (platform_open_file_frees_its_name())
            followed = std::move(files[0].file);
    }
    return true;
}

bool TraceStream::endsAsRead(std::FILE *file) const
{
    if (std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) < offset)
        return false;
    if (tail.empty())
        return true;
    std::string again(tail.size(), '\0');
    return std::fseek(file, static_cast<long>(offset) - static_cast<long>(tail.size()), SEEK_SET) == 0 &&
           std::fread(again.data(), 1, again.size(), file) == again.size() && again == tail;
}

TraceStream::File TraceStream::reopenFollowed(int &number) const
{
    for (number = 0; number <= kMaxBackups; ++number) {
        const std::optional<std::string> name = number == 0 ? std::optional<std::string>(path) : backupName(path, number);
        unsigned long long id = 0;
        File file(name ? platform_open_identified(name->c_str(), id) : nullptr);
        if (file && id == identity && endsAsRead(file.get()))
            return file;
    }
    number = -1;
    return nullptr;
}

void TraceStream::poll(const Sink &sink)
{
    const bool keepOpen = platform_open_file_frees_its_name();
    // The file followed: kept open where the system allows (then emptied in
    // place when it no longer ends as read), else found again by its
    // identity and its last bytes read, the log or a backup; gone when it
    // rotated past the last backup (or was emptied: the two look alike).
    File current = std::move(followed);
    int currentAt = current ? 0 : -1; // 0 the log, n backup n, -1 nowhere
    if (current && !endsAsRead(current.get())) {
        partial.clear();
        overlong = false;
        tail.clear();
        offset = 0;
        lineNumber = 0;
    } else if (!current && identity != 0) {
        current = reopenFollowed(currentAt);
    }
    const bool lost = identity != 0 && !current;
    if (current) {
        std::fseek(current.get(), static_cast<long>(offset), SEEK_SET);
        readFrom(current.get(), path, sink);
    }
    unsigned long long id = 0;
    File log(platform_open_identified(path.c_str(), id));
    if (current && log && id == identity && (keepOpen || currentAt == 0)) {
        if (keepOpen)
            followed = std::move(current);
        return;
    }

    // The log is another file now (or none): the one followed is done with.
    const unsigned long long previous = current ? identity : 0;
    if (identity != 0)
        flush(sink);
    if (previous != 0)
        done.push_back(previous);
    current.reset();
    // The files that took its place: the backups newer than the one it
    // became, or all of them when it went past the last one.
    struct Backup {
        std::string name;
        File file;
        unsigned long long identity;
    };
    std::vector<Backup> backups; // by number, from 1
    size_t previousAt = 0;       // its place there, from 1; 0 when it is no backup now
    for (int number = 1; number <= kMaxBackups; ++number) {
        const std::optional<std::string> name = backupName(path, number);
        unsigned long long backupId = 0;
        File file(name ? platform_open_identified(name->c_str(), backupId) : nullptr);
        if (!file)
            continue;
        if (previous != 0 && backupId == previous && previousAt == 0 && (keepOpen || number == currentAt))
            previousAt = backups.size() + 1;
        backups.push_back({*name, std::move(file), backupId});
    }
    const size_t newer = previousAt == 0 ? backups.size() : previousAt - 1;
    bool readBackups = false;
    for (size_t i = newer; i-- > 0;) {
        if (finished(backups[i].identity) || (log && backups[i].identity == id))
            continue;
        readWhole(backups[i].file.get(), backups[i].name, sink);
        done.push_back(backups[i].identity);
        readBackups = true;
    }
    if ((previous != 0 && previousAt == 0) || (lost && readBackups))
        ++rotatedAway_;
    // Only the files still there can be met again.
    std::erase_if(done, [&](unsigned long long known) {
        return std::none_of(backups.begin(), backups.end(), [&](const Backup &b) { return b.identity == known; });
    });
    backups.clear(); // closed before the log is read, so that no rotation waits on them
    identity = 0;
    offset = 0;
    tail.clear();
    lineNumber = 0;
    if (!log || finished(id))
        return;
    identity = id;
    readFrom(log.get(), path, sink);
    if (keepOpen)
        followed = std::move(log);
}
