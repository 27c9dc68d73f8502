// The profile reader's parse of a brelo.ini held in memory into the copy the
// library keeps between calls, against its floor in the same run: the text
// copied, as the parse keeps its own copy, and its line ends found in one
// pass. Then the parse with the look-up of every key of the file, against the
// parse alone: what the look-ups add.
#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/generate.h"
#include "bench/summary.h"
#include "platform/linux/profile.h"
#include "platform/platform.h"
#include "platform/profile/file.h"
#include "tests/common/counting_heap.h"
#include "tests/common/profile_shapes.h"

namespace {

// One generated file and what is measured on it. Filled in main before any benchmark is
// registered, then only read: the benchmarks take it as a const pointer.
struct Input {
    std::string label;
    std::string text;
    // Every key's section and key name, in file order.
    std::vector<std::pair<std::string, std::string>> keys;
    // Taken once in main from the copy the parsed file hands out, not measured during the timed
    // runs.
    size_t footprint = 0; // heap bytes of the copy the reader keeps between calls
};

// The vector lives until the program exits, so the benchmarks can hold pointers to its elements. A
// later push_back could move those elements and leave the pointers dangling, so it has to be full
// before the first registration.
std::vector<Input> &inputs()
{
    static std::vector<Input> all;
    return all;
}

// Each pass also destroys the parsed copy, since the pointer goes out of scope inside the loop:
// the time covers building and freeing it, as the floor's covers freeing its string.
void oursParse(benchmark::State &state, const Input *input)
{
    bool parsed = false;
    for (auto _ : state) {
        std::unique_ptr<ProfileText> file = ProfileText::parse(input->text);
        parsed = file != nullptr;
        benchmark::DoNotOptimize(file);
    }
    // Holds the outcome of the last pass only, which is enough because every pass parses the same
    // text.
    if (!parsed)
        state.SkipWithError("the parse failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->text.size()));
}

// The copy is made inside the loop, so its allocation counts, as the parse's does.
void floorParse(benchmark::State &state, const Input *input)
{
    size_t lines = 0;
    for (auto _ : state) {
        std::string copy(input->text);
        // Reset in each pass, so that the count is that of one scan and not a sum over the
        // iterations.
        lines = 0;
        // Each hit is a line feed, and ++at steps past it before the next search. On "a\r\nb\r\n"
        // it counts 2, then searches zero bytes, for which memchr returns null and ends the loop.
        for (const char *at = copy.data(), *end = at + copy.size();
             (at = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr; ++at)
            ++lines;
        benchmark::DoNotOptimize(lines);
    }
    if (lines == 0)
        state.SkipWithError("no line was found");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->text.size()));
}

// Parses afresh in each pass and then looks up every recorded key, so the parse is part of this
// time too; the summary divides by the parse alone to show what the look-ups add.
void oursLookUp(benchmark::State &state, const Input *input)
{
    size_t found = 0;
    for (auto _ : state) {
        std::unique_ptr<ProfileText> file = ProfileText::parse(input->text);
        found = 0;
        // Leaving here keeps found at 0, which the check after the loop reports as a key not
        // found.
        if (!file)
            break;
        ProfileSectionAt section;
        ProfileKeyLine key;
        // Each pair adds 1 only if both look-ups succeed; a section that is not found skips its
        // key's look-up. The section is searched again for each key, even when the previous key
        // was in the same one.
        for (const auto &[sectionName, keyName] : input->keys)
            found += file->findSection(sectionName, section) && file->findKey(section, keyName, key);
        benchmark::DoNotOptimize(found);
    }
    if (found != input->keys.size())
        state.SkipWithError("a key was not found");
}

// The peak heap of the Linux reader's first read of each costliest shape and
// of the generated files, from its open of the file to the copy it keeps.
std::vector<std::pair<std::string, double>> keptCopyPeaks()
{
    // The generated files join the list with an empty section and key.
    std::vector<profileshapes::ProfileShape> shapes = profileshapes::costliestShapes();
    for (const auto &[label, text] : {std::pair<const char *, std::string>{"records_254", bench::breloIni({127, 1})},
                                      {"lads_20000", bench::breloIni({20000, 1, 32, 8})}})
        shapes.push_back({label, text, "", "", ""});
    std::vector<std::pair<std::string, double>> peaks;
    const bench::fs::path directory = bench::freshDirectory("tuxan-bench-profile");
    const std::string path = (directory / "shape.ini").string();
    for (const profileshapes::ProfileShape &shape : shapes) {
        // Drops the copy kept from the previous shape. All shapes are written to the same path,
        // and without this the read would not be a first one.
        linux_profile_release();
        bench::writeFile(path, shape.bytes);
        char value[16];
        // Taken after the file is written, so that what is live already, the shape's own text
        // included, is subtracted from the peak.
        const size_t before = countingheap::live();
        countingheap::resetPeak();
        platform().GetPrivateProfileStringA(shape.section, shape.key, "dflt", value, 10, path.c_str());
        // Stored as a ratio: a peak 3000 bytes above the start for a file of 1000 bytes gives 3.0.
        peaks.emplace_back(std::string(shape.shape) + " (" + std::to_string(shape.bytes.size()) + " bytes)",
                           static_cast<double>(countingheap::peak() - before) / static_cast<double>(shape.bytes.size()));
    }
    linux_profile_release();
    std::error_code ignored;
    bench::fs::remove_all(directory, ignored);
    return peaks;
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::pair<std::string, double>> peaks = keptCopyPeaks();
    // The fields are LADs, aliases per LAD, LADs per PAD and PADs per channel. 127 LADs with one
    // alias each make the 254 records of the first label; 20000 LADs at 32 x 8 = 256 per channel
    // take 79 channels.
    const std::vector<std::pair<std::string, bench::IniShape>> shapes = {
        {"records_254", {127, 1}},
        {"lads_2000", {2000, 1, 32, 8}},
        {"lads_20000", {20000, 1, 32, 8}},
    };
    for (const auto &[label, shape] : shapes) {
        Input input;
        input.label = label;
        input.text = bench::breloIni(shape);
        // Parsed here only to list the keys and size the kept copy; the timed runs parse the text
        // again for themselves.
        std::unique_ptr<ProfileFile> file = ProfileFile::parse(input.text);
        if (!file) {
            fprintf(stderr, "the generated %s does not parse\n", label.c_str());
            return 1;
        }
        for (size_t i = 0; i < file->keyCount(); ++i) {
            const ProfileKey &key = file->key(i);
            // A key without a value is left out of the list, and so of the number of finds
            // oursLookUp expects.
            if (!key.hasValue)
                continue;
            // Owned strings, because the list outlives the parsed file, which is destroyed at the
            // end of this pass.
            input.keys.emplace_back(std::string(file->name(file->section(key.section))), std::string(file->name(key)));
        }
        input.footprint = file->kept().footprint();
        inputs().push_back(std::move(input));
    }

    // The loop variable must be a reference: its address goes to the benchmarks, which run after
    // the loop has ended.
    for (const Input &input : inputs()) {
        using Run = void (*)(benchmark::State &, const Input *);
        // Prefix and label together form the name under which the summary fetches the result, such
        // as "Ours/parse/lads_2000"; change them in both places.
        const std::pair<std::string, Run> runs[] = {
            {"Ours/parse/", oursParse},
            {"Floor/parse/", floorParse},
            {"Ours/look_up/", oursLookUp},
        };
        for (const auto &[name, run] : runs)
            bench::withMinimum(benchmark::RegisterBenchmark((name + input.label).c_str(), run, &input))
                ->Unit(benchmark::kMicrosecond);
    }

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;

    bench::Summary summary("Profile reader: parse against a copy and one scan of the text; look-ups against the parse");
    for (const Input &input : inputs()) {
        const std::string what = input.label + " (" + std::to_string(input.text.size()) + " bytes, " +
                                 std::to_string(input.keys.size()) + " keys)";
        summary.ratio(what + " parse / the text copied and its lines found (us)", results.ns("Ours/parse/" + input.label) / 1e3,
                      results.ns("Floor/parse/" + input.label) / 1e3, 0);
        // Both sides include one parse, so a ratio of 1.5 means that the look-ups cost half a
        // parse more.
        summary.ratio(what + " parse and every key looked up / the parse alone (us)",
                      results.ns("Ours/look_up/" + input.label) / 1e3, results.ns("Ours/parse/" + input.label) / 1e3,
                      0);
        summary.ratio(what + " parsed copy / the file (bytes)", static_cast<double>(input.footprint),
                      static_cast<double>(input.text.size()), 2);
    }
    // These are ratios already, so they are set against 1.
    for (const auto &[shape, ratio] : peaks)
        summary.ratio("first read of " + shape + ", peak heap / the file", ratio, 1, 2);
    summary.print();
    return 0;
}
