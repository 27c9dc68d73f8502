// The profile reader's parse of a brelo.ini held in memory, against inih
// parsing the same text in the same run: the parse alone (inih's handler does
// nothing), then the parse and the look-up of every key of the file (inih's
// pairs put into a map by folded section and key name, the first of each name
// kept, as the rules answer; ours through its own indexes). Ours copies the
// text into the string its parse keeps; inih reads it where it lies. inih is
// linked into this benchmark only.
#include <benchmark/benchmark.h>
#include <ini.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/generate.h"
#include "bench/summary.h"
#include "platform/profile_rules.h"

namespace {

struct Input {
    std::string label;
    std::string text;
    // Every key's section and key name, in file order.
    std::vector<std::pair<std::string, std::string>> keys;
    size_t footprint = 0; // heap bytes of our parse
};

std::vector<Input> &inputs()
{
    static std::vector<Input> all;
    return all;
}

std::string folded(const char *text)
{
    std::string out(text);
    for (char &c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

int ignorePair(void *, const char *, const char *, const char *) { return 1; }

using Pairs = std::map<std::string, std::string>;

int keepPair(void *user, const char *section, const char *name, const char *value)
{
    auto &pairs = *static_cast<Pairs *>(user);
    pairs.emplace(folded(section) + '\n' + folded(name), value);
    return 1;
}

void oursParse(benchmark::State &state, const Input *input)
{
    size_t sections = 0;
    for (auto _ : state) {
        std::unique_ptr<ProfileFile> file = ProfileFile::parse(input->text);
        sections = file ? file->sectionCount() : 0;
        benchmark::DoNotOptimize(sections);
    }
    if (sections == 0)
        state.SkipWithError("the parse failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->text.size()));
}

void inihParse(benchmark::State &state, const Input *input)
{
    int status = 0;
    for (auto _ : state) {
        status = ini_parse_string(input->text.c_str(), ignorePair, nullptr);
        benchmark::DoNotOptimize(status);
    }
    if (status != 0)
        state.SkipWithError(("inih refused line " + std::to_string(status)).c_str());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->text.size()));
}

void oursLookUp(benchmark::State &state, const Input *input)
{
    size_t found = 0;
    for (auto _ : state) {
        std::unique_ptr<ProfileFile> file = ProfileFile::parse(input->text);
        found = 0;
        if (!file)
            break;
        for (const auto &[section, key] : input->keys)
            if (const ProfileSection *entry = file->findSection(section))
                found += file->findKey(*entry, key) != nullptr;
        benchmark::DoNotOptimize(found);
    }
    if (found != input->keys.size())
        state.SkipWithError("a key was not found");
}

void inihLookUp(benchmark::State &state, const Input *input)
{
    size_t found = 0;
    int status = 0;
    for (auto _ : state) {
        Pairs pairs;
        status = ini_parse_string(input->text.c_str(), keepPair, &pairs);
        found = 0;
        for (const auto &[section, key] : input->keys)
            found += pairs.find(folded(section.c_str()) + '\n' + folded(key.c_str())) != pairs.end();
        benchmark::DoNotOptimize(found);
    }
    if (status != 0 || found != input->keys.size())
        state.SkipWithError("inih did not find every key");
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<std::pair<std::string, bench::IniShape>> shapes = {
        {"records_254", {127, 1}},
        {"lads_2000", {2000, 1, 32, 8}},
        {"lads_20000", {20000, 1, 32, 8}},
    };
    for (const auto &[label, shape] : shapes) {
        Input input;
        input.label = label;
        input.text = bench::breloIni(shape);
        std::unique_ptr<ProfileFile> file = ProfileFile::parse(input.text);
        if (!file) {
            fprintf(stderr, "the generated %s does not parse\n", label.c_str());
            return 1;
        }
        for (size_t i = 0; i < file->keyCount(); ++i) {
            // inih drops comment lines, which the rules read as keys without a value.
            const ProfileKey &key = file->key(i);
            if (!key.hasValue || file->name(key).starts_with(';'))
                continue;
            input.keys.emplace_back(std::string(file->name(file->section(key.section))), std::string(file->name(key)));
        }
        input.footprint = file->footprint();
        inputs().push_back(std::move(input));
    }

    for (const Input &input : inputs()) {
        using Run = void (*)(benchmark::State &, const Input *);
        const std::pair<std::string, Run> runs[] = {
            {"Ours/parse/", oursParse},
            {"Inih/parse/", inihParse},
            {"Ours/look_up/", oursLookUp},
            {"Inih/look_up/", inihLookUp},
        };
        for (const auto &[name, run] : runs)
            bench::withMinimum(benchmark::RegisterBenchmark((name + input.label).c_str(), run, &input))
                ->Unit(benchmark::kMicrosecond);
    }

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;

    bench::Summary summary("Profile reader: parse, and parse and look every key up, against inih");
    for (const Input &input : inputs()) {
        const std::string what = input.label + " (" + std::to_string(input.text.size()) + " bytes, " +
                                 std::to_string(input.keys.size()) + " keys)";
        summary.ratio(what + " parse / inih (us)", results.ns("Ours/parse/" + input.label) / 1e3,
                      results.ns("Inih/parse/" + input.label) / 1e3, 0);
        summary.ratio(what + " every key looked up / inih and a map (us)",
                      results.ns("Ours/look_up/" + input.label) / 1e3, results.ns("Inih/look_up/" + input.label) / 1e3,
                      0);
        summary.ratio(what + " parsed copy / the file (bytes)", static_cast<double>(input.footprint),
                      static_cast<double>(input.text.size()), 0);
    }
    summary.print();
    return 0;
}
