// sd_dom_node: elements, attributes and comments of a read XML document. A
// node owns its texts, its two lists and every node in them.
#include "support/domnode.h"

#include <string.h>

#include "platform/platform.h"
#include "support/helpers.h"

namespace {

int deleteChild(void *data, void *)
{
    sd_dom_node_delete(static_cast<sd_dom_node *>(data));
    return 0;
}

void deleteNodeList(sd_list *list)
{
    sd_list_foreach(list, deleteChild, nullptr);
    sd_list_delete(list);
}

// Releases what the node holds, not the node.
void releaseContents(sd_dom_node *node)
{
    platform().free(node->name);
    platform().free(node->value);
    deleteNodeList(node->children);
    deleteNodeList(node->attributes);
}

} // namespace

sd_dom_node *sd_dom_node_create(const char *name, const char *value, int withLists)
{
    auto *node = static_cast<sd_dom_node *>(sd_alloc_zeroed(1, sizeof(sd_dom_node)));
    if (!node)
        return nullptr;
    bool complete = true;
    if (name)
        complete = (node->name = sd_copy_string(name)) != nullptr;
    if (complete && value)
        complete = (node->value = sd_copy_string(value)) != nullptr;
    if (complete && withLists) {
        node->children = sd_list_new();
        node->attributes = sd_list_new();
        complete = node->children && node->attributes;
    }
    if (!complete) {
        sd_dom_node_delete(node);
        return nullptr;
    }
    return node;
}

sd_dom_node *sd_dom_node_new(const char *name, const char *value) { return sd_dom_node_create(name, value, 1); }

void sd_dom_node_delete(sd_dom_node *node)
{
    if (!node)
        return;
    releaseContents(node);
    platform().free(node);
}

void sd_dom_node_replace(sd_dom_node *node, sd_dom_node *source)
{
    if (!node || !source || node == source)
        return;
    releaseContents(node);
    *node = *source;
    platform().free(source);
}

sd_dom_node *sd_dom_node_attribute(const sd_dom_node *node, const char *name)
{
    if (!node || !node->attributes || !name || !*name)
        return nullptr;
    for (sd_list_node *item = sd_list_first(node->attributes); item; item = sd_list_next(item)) {
        auto *attribute = static_cast<sd_dom_node *>(item->data);
        if (attribute && attribute->name && strcmp(attribute->name, name) == 0)
            return attribute;
    }
    return nullptr;
}

int sd_dom_read_file(sd_dom_node *node, const char *path)
{
    if (!node || !path)
        return -1;
    FILE *stream = platform().fopen(path, "r");
    if (!stream)
        return -1;
    sd_dom_node *root = nullptr;
    int status = sd_dom_read_stream(&root, stream);
    platform().fclose(stream);
    if (status != 0)
        return -1;
    sd_dom_node_replace(node, root);
    return 0;
}
