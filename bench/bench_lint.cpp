// The lint's memory: the peak of `tuxan lint` over a brelo.ini and a
// log4crc.xml of the tool's bound (16 MiB), each in a child process of its
// own, against the file's size. The floor is a child that does nothing but
// what every child of this program does; what the lint adds above it, over
// the file's size, is the figure (target: at most 4 times the file).
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <malloc.h>

#include <functional>
#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/summary.h"
#include "platform/profile/file.h"
#include "tools/commands/library_run.h"
#include "tools/files.h"
#include "tools/lint_logconfig.h"

namespace {

constexpr size_t kBound = 16u << 20;

// The peak resident bytes of a child that runs `work`; -1 when it failed.
double childPeak(const std::function<bool()> &work)
{
    fflush(nullptr);
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0)
        _exit(work() ? 0 : 1);
    int status = 0;
    struct rusage usage {};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) * 1024; // kilobytes on Linux
}

// A text of `lines` lines that fills the bound: `header`, then `line` again and again.
std::string filled(const std::string &header, const std::string &line, const std::string &footer)
{
    std::string text = header;
    while (text.size() + line.size() + footer.size() < kBound - 4096)
        text += line;
    return text + footer;
}

struct Case {
    std::string label;
    bench::fs::path path;
    bool profile; // brelo.ini, else log4crc.xml
};

} // namespace

int main()
{
    const bench::fs::path directory = bench::freshDirectory("bench_lint");
    std::vector<Case> cases;
    {
        // The loader's own shape: channels of 255 PADs of 255 LADs, every
        // section read, the records past the table's 254 dropped.
        bench::IniShape shape{10000, 0, 255, 255};
        const size_t sample = bench::breloIni(shape).size();
        shape.lads = static_cast<int>(static_cast<double>(shape.lads) * static_cast<double>(kBound - 8192) /
                                      static_cast<double>(sample));
        std::string ini = bench::breloIni(shape);
        while (ini.size() > kBound - 4096) {
            shape.lads -= shape.lads / 100 + 1;
            ini = bench::breloIni(shape);
        }
        bench::writeFile(directory / "sections.ini", ini);
        cases.push_back(
            {"brelo.ini, " + std::to_string(shape.lads) + " LAD sections", directory / "sections.ini", true});
    }
    {
        // The most lines a file of the bound can hold that the lint reads
        // without a finding: comment lines after a small valid file.
        const std::string small = bench::breloIni(bench::IniShape{1, 0});
        bench::writeFile(directory / "lines.ini", filled(small, ";\r\n", ""));
        cases.push_back({"brelo.ini, comment lines", directory / "lines.ini", true});
    }
    {
        bench::writeFile(directory / "log4crc.xml", bench::largeXml(kBound - 64 * 1024));
        cases.push_back({"log4crc.xml, categories, appenders and layouts", directory / "log4crc.xml", false});
    }
    malloc_trim(0);

    const double floor = childPeak([] { return true; });
    bench::Summary summary("The lint's peak memory above a child doing nothing, over the file's size");
    for (const Case &c : cases) {
        const std::string path = c.path.string();
        const double size = static_cast<double>(bench::fs::file_size(c.path));
        const double peak = childPeak([&] {
            if (c.profile)
                return readProfilePath(path, path).has_value();
            lintLogConfig(path, path);
            return true;
        });
        if (peak < 0) {
            fprintf(stderr, "%s: the lint failed\n", c.label.c_str());
            return 1;
        }
        summary.ratio(c.label + " (" + std::to_string(static_cast<long>(size)) + " bytes): peak / file", peak - floor,
                      size, 4);
        if (!c.profile)
            continue;
        // The part of it that the file's storage and its whole parse take.
        const double parsed = childPeak([&] {
            std::string bytes;
            if (readToolFile(path, kBound, bytes) != FileRead::ok)
                return false;
            return ProfileFile::parse(bytes) != nullptr;
        });
        summary.ratio("  of which the file read and parsed: peak / file", parsed - floor, size, 0);
    }
    bench::fs::remove_all(directory);
    return summary.print() == 0 ? 0 : 2;
}
