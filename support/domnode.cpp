// sd_dom_node: elements, attributes and comments of a read XML document. A
// node owns its texts, its two lists and every node in them.
//
// Every node lives in a block that begins with a small header. The reader
// builds its attribute, comment and inner element nodes with their texts in
// that same block (one allocation where there would be three); the header
// says which texts lie there, so that only the others are released alone.
#include "support/domnode.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/platform.h"
#include "support/helpers.h"
#include "support/xmlreader.h"

namespace {

constexpr uint32_t kNameInBlock = 1;
constexpr uint32_t kValueInBlock = 2;

struct NodeBlock {
    uint32_t textsInBlock; // kNameInBlock, kValueInBlock
    sd_dom_node node;
    // Texts kept in the block follow the record.
};

NodeBlock *blockOf(sd_dom_node *node)
{
    return reinterpret_cast<NodeBlock *>(reinterpret_cast<char *>(node) - offsetof(NodeBlock, node));
}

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
    uint32_t inBlock = blockOf(node)->textsInBlock;
    if (!(inBlock & kNameInBlock))
        platform().free(node->name);
    if (!(inBlock & kValueInBlock))
        platform().free(node->value);
    deleteNodeList(node->children);
    deleteNodeList(node->attributes);
}

// A zero-filled node whose block has `extra` bytes after the record.
sd_dom_node *newBlock(size_t extra)
{
    auto *block = static_cast<NodeBlock *>(sd_alloc_zeroed(1, sizeof(NodeBlock) + extra));
    return block ? &block->node : nullptr;
}

bool addLists(sd_dom_node *node)
{
    node->children = sd_list_new();
    node->attributes = sd_list_new();
    return node->children && node->attributes;
}

// The texts of `source` that lie in its block, copied out for `node`; false,
// with nothing copied, when memory runs out.
bool copyTextsOutOfBlock(sd_dom_node *source, char **name, char **value)
{
    uint32_t inBlock = blockOf(source)->textsInBlock;
    *name = source->name;
    *value = source->value;
    if ((inBlock & kNameInBlock) && !(*name = sd_copy_string(source->name)))
        return false;
    if ((inBlock & kValueInBlock) && !(*value = sd_copy_string(source->value))) {
        if (inBlock & kNameInBlock)
            platform().free(*name);
        return false;
    }
    return true;
}

} // namespace

sd_dom_node *sd_dom_node_create(const char *name, const char *value, int withLists)
{
    sd_dom_node *node = newBlock(0);
    if (!node)
        return nullptr;
    bool complete = true;
    if (name)
        complete = (node->name = sd_copy_string(name)) != nullptr;
    if (complete && value)
        complete = (node->value = sd_copy_string(value)) != nullptr;
    if (complete && withLists)
        complete = addLists(node);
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
    platform().free(blockOf(node));
}

void sd_dom_node_replace(sd_dom_node *node, sd_dom_node *source)
{
    if (!node || !source || node == source)
        return;
    // The reader's roots keep no text in their block. Should another node
    // come here, its texts are copied out first; when that fails the node
    // stays as it was and the source is released whole, so nothing leaks.
    char *name, *value;
    if (!copyTextsOutOfBlock(source, &name, &value)) {
        sd_dom_node_delete(source);
        return;
    }
    releaseContents(node);
    blockOf(node)->textsInBlock = 0;
    node->name = name;
    node->value = value;
    node->children = source->children;
    node->attributes = source->attributes;
    platform().free(blockOf(source));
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

namespace xmlreader {

sd_dom_node *newNodeWithTexts(std::string_view name, const std::string_view *value, bool withLists)
{
    size_t nameSize = name.size() + 1;
    size_t valueSize = value ? value->size() + 1 : 0;
    sd_dom_node *node = newBlock(nameSize + valueSize);
    if (!node)
        return nullptr;
    NodeBlock *block = blockOf(node);
    char *texts = reinterpret_cast<char *>(block + 1);
    if (!name.empty())
        memcpy(texts, name.data(), name.size());
    texts[name.size()] = '\0';
    node->name = texts;
    block->textsInBlock = kNameInBlock;
    if (value) {
        char *valueText = texts + nameSize;
        if (!value->empty())
            memcpy(valueText, value->data(), value->size());
        valueText[value->size()] = '\0';
        node->value = valueText;
        block->textsInBlock |= kValueInBlock;
    }
    if (withLists && !addLists(node)) {
        sd_dom_node_delete(node);
        return nullptr;
    }
    return node;
}

void replaceValue(sd_dom_node *node, char *value)
{
    NodeBlock *block = blockOf(node);
    if (!(block->textsInBlock & kValueInBlock))
        platform().free(node->value);
    block->textsInBlock &= ~kValueInBlock;
    node->value = value;
}

} // namespace xmlreader
