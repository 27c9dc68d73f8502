// The XML reader's reporting read (the tool's lint) against its plain read on
// the same bytes: the same answer and the same tree, every element and
// attribute of that tree noted once with a line of the input, in the order of
// the input, none past the line where the document was refused; an error line
// and a reason exactly when refused; a dropped byte reported on a line that
// holds it.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "support/domnode.h"
#include "support/list.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

FILE *streamOf(std::string &bytes)
{
    // fmemopen wants a buffer of at least one byte.
    return bytes.empty() ? fopen("/dev/null", "rb") : fmemopen(bytes.data(), bytes.size(), "rb");
}

bool sameText(const char *a, const char *b) { return (!a && !b) || (a && b && strcmp(a, b) == 0); }

// Compares two trees without recursion; collects the elements and attributes
// of `b` (the reported tree).
void checkSameTree(const sd_dom_node *a, const sd_dom_node *b, std::set<const sd_dom_node *> &named)
{
    std::vector<std::pair<const sd_dom_node *, const sd_dom_node *>> pending{{a, b}};
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        check(sameText(x->name, y->name) && sameText(x->value, y->value));
        check(!x->children == !y->children && !x->attributes == !y->attributes);
        const bool comment = x->name && strcmp(x->name, "#comment") == 0 && !x->children;
        if (!comment)
            named.insert(y);
        for (sd_list *const *lists : {&x->attributes, &x->children}) {
            const sd_list *xs = *lists;
            const sd_list *ys = lists == &x->attributes ? y->attributes : y->children;
            if (!xs)
                continue;
            sd_list_node *i = sd_list_first(const_cast<sd_list *>(xs));
            sd_list_node *j = sd_list_first(const_cast<sd_list *>(ys));
            for (; i && j; i = sd_list_next(i), j = sd_list_next(j))
                pending.emplace_back(static_cast<const sd_dom_node *>(i->data),
                                     static_cast<const sd_dom_node *>(j->data));
            check(!i && !j);
        }
    }
}

struct Noted {
    std::vector<std::pair<const sd_dom_node *, int>> nodes;
};

void note(void *context, const sd_dom_node *node, int line)
{
    static_cast<Noted *>(context)->nodes.emplace_back(node, line);
}

void release(sd_dom_node *root)
{
    if (!root)
        return;
    // As the file reader does: an empty node takes over the root.
    sd_dom_node *holder = sd_dom_node_new(nullptr, nullptr);
    sd_dom_node_replace(holder, root);
    sd_dom_node_delete(holder);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::string bytes(reinterpret_cast<const char *>(data), size);
    int lines = 1;
    for (char c : bytes)
        lines += c == '\n';

    FILE *stream = streamOf(bytes);
    if (!stream)
        return 0;
    sd_dom_node *plain = nullptr;
    const int plainStatus = sd_dom_read_stream(&plain, stream);
    fclose(stream);

    std::string again = bytes;
    stream = streamOf(again);
    if (!stream) {
        release(plain);
        return 0;
    }
    Noted noted;
    sd_dom_report report{};
    report.noted = note;
    report.context = &noted;
    sd_dom_node *reported = nullptr;
    const int status = sd_dom_read_stream_reported(&reported, stream, &report);
    fclose(stream);

    check(status == plainStatus);
    check((status == 0) == (reported != nullptr) && (plain != nullptr) == (reported != nullptr));
    check(report.reason[sizeof report.reason - 1] == '\0' || strlen(report.reason) < sizeof report.reason);
    if (status == 0) {
        check(report.errorLine == 0 && report.reason[0] == '\0');
    } else {
        check(report.errorLine >= 1 && report.errorLine <= lines);
        check(report.reason[0] != '\0');
    }
    int previous = 1;
    for (const auto &[node, line] : noted.nodes) {
        check(line >= previous && line <= lines);
        check(status == 0 || line <= report.errorLine);
        previous = line;
    }
    if (report.skippedLine == 0) {
        check(report.skippedByte == -1);
    } else {
        check(report.skippedLine >= 1 && report.skippedLine <= lines);
        check(report.skippedByte >= 0 && report.skippedByte <= 255);
        size_t start = 0;
        for (int line = 1; line < report.skippedLine; ++line)
            start = bytes.find('\n', start) + 1;
        size_t end = bytes.find('\n', start);
        std::string_view text = std::string_view(bytes).substr(start, end == std::string::npos ? end : end - start);
        check(text.find(static_cast<char>(report.skippedByte)) != std::string_view::npos);
    }

    if (status == 0) {
        std::set<const sd_dom_node *> named;
        checkSameTree(plain, reported, named);
        std::set<const sd_dom_node *> seen;
        for (const auto &[node, line] : noted.nodes) {
            check(seen.insert(node).second); // once each
            check(named.count(node) == 1);
        }
        check(seen.size() == named.size());
    }
    release(plain);
    release(reported);
    return 0;
}
