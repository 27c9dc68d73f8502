// sd_dom_node: elements, attributes and comments of a read XML document. A
// node owns its texts, its two lists and every node in them.
//
// Every node lives in a block that begins with a small header. Nodes made by
// sd_dom_node_create keep their texts, lists and list cells on the heap, each
// released alone. A document read by the reader keeps all of that, and every
// node but the root, in one arena: a chain of large blocks released as a whole
// with the root, so that a tree of hundreds of thousands of parts costs a few
// dozen allocations and as many releases.
#include "support/domnode.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "platform/platform.h"
#include "support/diag.h"
#include "support/helpers.h"
#include "support/xmlreader.h"

namespace xmlreader {

// A chain of chunks handed out front to back; nothing in it is released
// alone.
class DocumentArena {
public:
    // Null when out of memory.
    static DocumentArena *create()
    {
        auto *arena = static_cast<DocumentArena *>(sd_alloc(sizeof(DocumentArena)));
        if (arena)
            *arena = DocumentArena();
        return arena;
    }

    static void release(DocumentArena *arena)
    {
        if (!arena)
            return;
        for (Chunk *chunk = arena->current_; chunk;) {
            Chunk *previous = chunk->previous;
            platform().free(chunk);
            chunk = previous;
        }
        platform().free(arena);
    }

    // `size` bytes aligned for any of the tree's records; null when out of
    // memory.
    void *allocate(size_t size)
    {
        size = (size + kAlignment - 1) & ~(kAlignment - 1);
        if (!current_ || current_->size - current_->used < size) {
            if (!addChunk(size))
                return nullptr;
        }
        char *place = reinterpret_cast<char *>(current_ + 1) + current_->used;
        current_->used += size;
        return place;
    }

    // A terminated copy of `text`; null when out of memory.
    char *copy(std::string_view text)
    {
        auto *place = static_cast<char *>(allocate(text.size() + 1));
        if (!place)
            return nullptr;
        if (!text.empty())
            memcpy(place, text.data(), text.size());
        place[text.size()] = '\0';
        return place;
    }

private:
    struct alignas(16) Chunk {
        Chunk *previous;
        size_t size; // usable bytes after the header
        size_t used;
    };
    static constexpr size_t kAlignment = 16;
    // A small document (log4crc.xml) fits the first chunk; a large one
    // doubles the chunks up to the largest size.
    static constexpr size_t kFirstChunk = 8 * 1024 - sizeof(Chunk);
    static constexpr size_t kLargestChunk = 512 * 1024 - sizeof(Chunk);
    static_assert(sizeof(Chunk) % kAlignment == 0, "chunk contents start aligned");

    bool addChunk(size_t needed)
    {
        size_t size = nextSize_ > needed ? nextSize_ : needed;
        auto *chunk = static_cast<Chunk *>(sd_alloc(sizeof(Chunk) + size));
        if (!chunk)
            return false;
        chunk->previous = current_;
        chunk->size = size;
        chunk->used = 0;
        current_ = chunk;
        if (nextSize_ < kLargestChunk)
            nextSize_ = nextSize_ * 2 + sizeof(Chunk) < kLargestChunk ? nextSize_ * 2 + sizeof(Chunk) : kLargestChunk;
        return true;
    }

    Chunk *current_ = nullptr;
    size_t nextSize_ = kFirstChunk;
};

} // namespace xmlreader

namespace {

using xmlreader::DocumentArena;

struct NodeBlock {
    // Where the node's texts, lists and subtree lie: null for the heap.
    DocumentArena *arena;
    bool ownsArena;     // deleting the node releases the arena
    bool recordInArena; // the block itself lies in the arena
    sd_dom_node node;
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

// Releases what the node holds, not the node: on the heap part by part; in an
// arena all at once when the node owns it, else nothing (it goes with its tree).
void releaseContents(sd_dom_node *node)
{
    NodeBlock *block = blockOf(node);
    DocumentArena *arena = block->arena;
    if (!arena) {
        platform().free(node->name);
        platform().free(node->value);
        deleteNodeList(node->children);
        deleteNodeList(node->attributes);
        *node = sd_dom_node{};
    } else if (block->ownsArena) {
        block->arena = nullptr;
        block->ownsArena = false;
        DocumentArena::release(arena); // the node's own block may go with it
    }
    // A node inside a read tree stays as it is, readable, deleted or not,
    // until its tree goes: it is still a node of that tree.
}

bool addLists(sd_dom_node *node)
{
    node->children = sd_list_new();
    node->attributes = sd_list_new();
    return node->children && node->attributes;
}

// A heap copy of the subtree of `source`; null when memory runs out.
sd_dom_node *copyToHeap(const sd_dom_node *source)
{
    const bool withLists = source->children || source->attributes;
    sd_dom_node *copy = sd_dom_node_create(source->name, source->value, withLists);
    if (!copy)
        return nullptr;
    const std::pair<sd_list *, sd_list *> lists[] = {{source->children, copy->children},
                                                     {source->attributes, copy->attributes}};
    for (const auto &[from, to] : lists) {
        for (sd_list_node *item = sd_list_first(from); item; item = sd_list_next(item)) {
            auto *child = static_cast<const sd_dom_node *>(item->data);
            sd_dom_node *childCopy = child ? copyToHeap(child) : nullptr;
            if ((child && !childCopy) || !sd_list_append(to, childCopy)) {
                sd_dom_node_delete(childCopy);
                sd_dom_node_delete(copy);
                return nullptr;
            }
        }
    }
    return copy;
}

} // namespace

sd_dom_node *sd_dom_node_create(const char *name, const char *value, int withLists)
{
    auto *block = static_cast<NodeBlock *>(sd_alloc_zeroed(1, sizeof(NodeBlock)));
    if (!block)
        return nullptr;
    sd_dom_node *node = &block->node;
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
    NodeBlock *block = blockOf(node);
    const bool recordInArena = block->recordInArena;
    releaseContents(node);
    if (!recordInArena)
        platform().free(block);
}

void sd_dom_node_replace(sd_dom_node *node, sd_dom_node *source)
{
    if (!node || !source || node == source)
        return;
    // A node inside a read tree lives as long as its tree: the target gets a
    // heap copy of it instead, and keeps what it had when that copy fails.
    NodeBlock *sourceBlock = blockOf(source);
    if (sourceBlock->arena && !sourceBlock->ownsArena) {
        source = copyToHeap(source);
        if (!source)
            return;
        sourceBlock = blockOf(source);
    }
    releaseContents(node);
    NodeBlock *block = blockOf(node);
    block->arena = sourceBlock->arena;
    block->ownsArena = sourceBlock->ownsArena;
    node->name = source->name;
    node->value = source->value;
    node->children = source->children;
    node->attributes = source->attributes;
    if (!sourceBlock->recordInArena)
        platform().free(sourceBlock);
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
    // The bound holds for the bytes in the file: read in text mode, each
    // CR LF would count as one byte. Refused before it is read at all.
    long long size = platform().streamSize(stream);
    if (size > static_cast<long long>(xmlreader::kDocumentLimit) ||
        (size >= 0 && platform().fseek(stream, 0, SEEK_SET) != 0)) {
        if (size > static_cast<long long>(xmlreader::kDocumentLimit))
            sd_error("%s", xmlreader::kDocumentTooLarge);
        platform().fclose(stream);
        return -1;
    }
    sd_dom_node *root = nullptr;
    int status = sd_dom_read_stream(&root, stream);
    platform().fclose(stream);
    if (status != 0)
        return -1;
    sd_dom_node_replace(node, root);
    return 0;
}

namespace xmlreader {

namespace {

sd_list *newArenaList(DocumentArena *arena)
{
    auto *list = static_cast<sd_list *>(arena->allocate(sizeof(sd_list)));
    if (list)
        *list = sd_list{nullptr, nullptr, 0};
    return list;
}

// Fills a node record with its texts and, with `withLists`, its empty lists,
// all in the arena; false when out of memory.
bool fillNode(DocumentArena *arena, sd_dom_node *node, std::string_view name, const std::string_view *value,
              bool withLists)
{
    *node = sd_dom_node{};
    if (!(node->name = arena->copy(name)))
        return false;
    if (value && !(node->value = arena->copy(*value)))
        return false;
    if (withLists && (!(node->children = newArenaList(arena)) || !(node->attributes = newArenaList(arena))))
        return false;
    return true;
}

} // namespace

sd_dom_node *newDocumentRoot(std::string_view name)
{
    DocumentArena *arena = DocumentArena::create();
    auto *block = arena ? static_cast<NodeBlock *>(sd_alloc(sizeof(NodeBlock))) : nullptr;
    if (!block) {
        DocumentArena::release(arena);
        return nullptr;
    }
    block->arena = arena;
    block->ownsArena = true;
    block->recordInArena = false;
    if (!fillNode(arena, &block->node, name, nullptr, true)) {
        sd_dom_node_delete(&block->node);
        return nullptr;
    }
    return &block->node;
}

sd_dom_node *newDocumentNode(sd_dom_node *root, std::string_view name, const std::string_view *value, bool withLists)
{
    DocumentArena *arena = blockOf(root)->arena;
    auto *block = static_cast<NodeBlock *>(arena->allocate(sizeof(NodeBlock)));
    if (!block)
        return nullptr;
    block->arena = arena;
    block->ownsArena = false;
    block->recordInArena = true;
    return fillNode(arena, &block->node, name, value, withLists) ? &block->node : nullptr;
}

bool appendDocumentNode(sd_dom_node *root, sd_list *list, sd_dom_node *node)
{
    auto *cell = static_cast<sd_list_node *>(blockOf(root)->arena->allocate(sizeof(sd_list_node)));
    if (!cell)
        return false;
    sd_list_append_cell(list, cell, node);
    return true;
}

bool setDocumentValue(sd_dom_node *root, sd_dom_node *node, std::string_view value)
{
    char *copy = blockOf(root)->arena->copy(value);
    if (!copy)
        return false;
    node->value = copy;
    return true;
}

} // namespace xmlreader
