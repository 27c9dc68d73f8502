// The XML reader, reading a file into a tree and deleting the tree as the
// configuration loader does, on a large logging configuration (about 4 MB)
// and on the bundled examples/log4crc.xml, against three readers of the same
// file in the same run: pugixml reading it into its tree with comments kept
// (the fastest common tree reader: the peer to meet), libexpat with empty
// handlers (it builds no tree) and libxml2 reading it into its own tree and
// freeing that. All three are linked into this benchmark only.
#include <benchmark/benchmark.h>
#include <errno.h>
#include <expat.h>
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <stdio.h>
#include <unistd.h>

#include <pugixml.hpp>

#include <string>
#include <vector>

#include "bench/generate.h"
#include "bench/summary.h"
#include "support/domnode.h"
#include "support/list.h"

namespace {

struct Input {
    std::string label;
    bench::fs::path file;
    size_t bytes = 0;
};

std::vector<Input> &inputs()
{
    static std::vector<Input> all;
    return all;
}

void readerBenchmark(benchmark::State &state, const Input *input)
{
    int status = 0;
    size_t children = 0;
    for (auto _ : state) {
        sd_dom_node *root = sd_dom_node_new(nullptr, nullptr);
        status = sd_dom_read_file(root, input->file.c_str());
        children = root && root->children ? static_cast<size_t>(root->children->count) : 0;
        sd_dom_node_delete(root);
    }
    if (status != 0) {
        state.SkipWithError("the reader refused the file");
        return;
    }
    state.counters["children"] = static_cast<double>(children);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->bytes));
}

void XMLCALL ignoreStart(void *, const XML_Char *, const XML_Char **) {}
void XMLCALL ignoreEnd(void *, const XML_Char *) {}
void XMLCALL ignoreText(void *, const XML_Char *, int) {}
void XMLCALL ignoreComment(void *, const XML_Char *) {}

// The file streamed through a fresh parser in pieces of 8192 bytes, as our
// reader reads it; false when refused.
bool expatRead(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetElementHandler(parser, ignoreStart, ignoreEnd);
    XML_SetCharacterDataHandler(parser, ignoreText);
    XML_SetCommentHandler(parser, ignoreComment);
    bool accepted = true;
    for (;;) {
        void *buffer = XML_GetBuffer(parser, 8192);
        ssize_t got = buffer ? read(fd, buffer, 8192) : -1;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 || XML_ParseBuffer(parser, static_cast<int>(got), got == 0) != XML_STATUS_OK) {
            accepted = false;
            break;
        }
        if (got == 0)
            break;
    }
    XML_ParserFree(parser);
    close(fd);
    return accepted;
}

void expatBenchmark(benchmark::State &state, const Input *input)
{
    bool accepted = true;
    for (auto _ : state)
        accepted = expatRead(input->file.c_str()) && accepted;
    if (!accepted)
        state.SkipWithError("libexpat refused the file");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->bytes));
}

void libxml2Benchmark(benchmark::State &state, const Input *input)
{
    bool accepted = true;
    for (auto _ : state) {
        xmlDocPtr document = xmlReadFile(input->file.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR);
        accepted = document != nullptr && accepted;
        xmlFreeDoc(document);
    }
    if (!accepted)
        state.SkipWithError("libxml2 refused the file");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->bytes));
}

void pugixmlBenchmark(benchmark::State &state, const Input *input)
{
    bool accepted = true;
    for (auto _ : state) {
        pugi::xml_document document;
        accepted = document.load_file(input->file.c_str(), pugi::parse_default | pugi::parse_comments) && accepted;
    }
    if (!accepted)
        state.SkipWithError("pugixml refused the file");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input->bytes));
}

} // namespace

int main(int argc, char **argv)
{
    xmlInitParser();
    const bench::fs::path directory = bench::freshDirectory("tuxan-bench-xml");
    {
        Input large{"large", directory / "log4crc.xml", 0};
        const std::string text = bench::largeXml(4u << 20);
        bench::writeFile(large.file, text);
        large.bytes = text.size();
        inputs().push_back(large);
    }
    {
        Input bundled{"bundled", bench::fs::path(TUXAN_EXAMPLES_DIR) / "log4crc.xml", 0};
        std::error_code error;
        bundled.bytes = static_cast<size_t>(bench::fs::file_size(bundled.file, error));
        if (error) {
            fprintf(stderr, "cannot find %s\n", bundled.file.c_str());
            return 1;
        }
        inputs().push_back(bundled);
    }

    for (const Input &input : inputs()) {
        const benchmark::TimeUnit unit = input.bytes > 100000 ? benchmark::kMillisecond : benchmark::kMicrosecond;
        bench::withMinimum(benchmark::RegisterBenchmark(("XmlReader/" + input.label).c_str(), readerBenchmark, &input))
            ->Unit(unit);
        bench::withMinimum(benchmark::RegisterBenchmark(("Pugixml/" + input.label).c_str(), pugixmlBenchmark, &input))
            ->Unit(unit);
        bench::withMinimum(benchmark::RegisterBenchmark(("Expat/" + input.label).c_str(), expatBenchmark, &input))
            ->Unit(unit);
        bench::withMinimum(benchmark::RegisterBenchmark(("Libxml2/" + input.label).c_str(), libxml2Benchmark, &input))
            ->Unit(unit);
    }

    bench::Results results;
    if (!bench::runBenchmarks(argc, argv, results))
        return 1;

    bench::Summary summary("XML reader: read into a tree and delete it, against pugixml, libexpat and libxml2");
    for (const Input &input : inputs()) {
        const std::string what = input.label + " (" + std::to_string(input.bytes) + " bytes)";
        const double ours = results.ns("XmlReader/" + input.label) / 1e3;
        summary.ratio(what + " / pugixml, tree with comments (us)", ours, results.ns("Pugixml/" + input.label) / 1e3,
                      input.label == "large" ? 1.5 : 0);
        summary.ratio(what + " / libexpat, empty handlers (us)", ours, results.ns("Expat/" + input.label) / 1e3, 1.0);
        summary.ratio(what + " / libxml2, tree built and freed (us)", ours, results.ns("Libxml2/" + input.label) / 1e3,
                      0);
    }
    summary.print();

    std::error_code ignored;
    bench::fs::remove_all(directory, ignored);
    xmlCleanupParser();
    return 0;
}
