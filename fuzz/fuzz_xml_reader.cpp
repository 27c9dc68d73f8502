// The XML reader on arbitrary bytes: whatever it is given, it answers 0, 1 or
// 2, builds a well-formed tree only when it answers 0, and leaks nothing.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "support/domnode.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

// Walks the tree without recursion (a deep document must not exhaust the
// fuzzer's stack) and checks the shape of every node kind.
void checkTree(const sd_dom_node *root)
{
    std::vector<const sd_dom_node *> pending{root};
    while (!pending.empty()) {
        const sd_dom_node *node = pending.back();
        pending.pop_back();
        check(node->name != nullptr);
        check(node->children != nullptr && node->attributes != nullptr); // elements carry both lists
        for (sd_list_node *it = sd_list_first(node->attributes); it; it = sd_list_next(it)) {
            auto *attribute = static_cast<const sd_dom_node *>(it->data);
            check(attribute->name && attribute->value);
            check(!attribute->children && !attribute->attributes);
            check(sd_dom_node_attribute(node, attribute->name) != nullptr);
        }
        for (sd_list_node *it = sd_list_first(node->children); it; it = sd_list_next(it)) {
            auto *child = static_cast<const sd_dom_node *>(it->data);
            if (child->name && std::string(child->name) == "#comment" && !child->children) {
                check(child->value != nullptr && !child->attributes);
                continue;
            }
            pending.push_back(child);
        }
        check(sd_dom_node_attribute(node, "") == nullptr);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // fmemopen wants a buffer of at least one byte; an empty input is the
    // empty stream of /dev/null.
    std::string bytes(reinterpret_cast<const char *>(data), size);
    FILE *stream = size ? fmemopen(bytes.data(), bytes.size(), "rb") : fopen("/dev/null", "rb");
    if (!stream)
        return 0;
    sd_dom_node *root = nullptr;
    int status = sd_dom_read_stream(&root, stream);
    fclose(stream);
    check(status == 0 || status == 1 || status == 2);
    check((status == 0) == (root != nullptr));
    if (root) {
        checkTree(root);
        // As the file reader does: an empty node takes over the root.
        sd_dom_node *holder = sd_dom_node_new(nullptr, nullptr);
        sd_dom_node_replace(holder, root);
        sd_dom_node_delete(holder);
    }
    return 0;
}
