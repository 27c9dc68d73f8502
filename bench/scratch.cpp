// Scratch directories and file-time chores of the benchmark programs (Linux).
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "bench/generate.h"
#include "platform/host/files.h"
#include "platform/linux/snapshot.h"

namespace bench {

// Gives a benchmark its scratch directory and holds it back until a file is old enough for a
// parsed copy to be kept. Both functions report a failure by throwing std::runtime_error.
fs::path freshDirectory(std::string_view name)
{
    std::string error;
    const std::string directory = platform_private_directory(std::string(name) + "-", error);
    if (directory.empty())
        throw std::runtime_error("cannot make a private directory: " + error);
    return fs::path(directory);
}

double waitUntilNotRacilyClean(const fs::path &path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot stat " + path.string());
    const FileTime modified{st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    const FileTime changed{st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    // Two nanosecond parts of exactly zero are taken as whole-second stamps and get the coarse
    // slack; one non-zero part is enough to select the fine one.
    const bool coarse = modified.nanoseconds == 0 && changed.nanoseconds == 0;
    const int64_t latest = std::max(file_time_ns(modified), file_time_ns(changed));
    // Past the reader's slack, with a margin of its own.
    const int64_t clear = latest + (coarse ? kCoarseStampSlackNs : kFineStampSlackNs) + 50000000;
    double waited = 0;
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_REALTIME, &now);
        const int64_t nowNs = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
        if (nowNs > clear)
            return waited;
        const int64_t left = clear - nowNs;
        // The loop reads the clock again after the sleep, since CLOCK_REALTIME may be set back
        // meanwhile; the total returned adds up the sleeps asked for, not measured time.
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
        waited += static_cast<double>(left) / 1e9;
    }
}

} // namespace bench
