// sd_dom_node: elements, attributes and comments of a read XML document. A
// node owns its texts, its two lists and every node in them.
//
// Every node record is preceded by a word that says where the record and
// its parts live. A node made by sd_dom_node_create is a heap record whose
// texts, lists and list cells are on the heap, each released alone. A read
// document is one Document: the bytes of the file, in which the tree's texts
// lie terminated in place, and an arena of blocks in which every node but the
// root lies with its list cell and, for an element, its two lists. The root is
// a heap record that holds the document; so does any heap record that takes
// a node of the document over (sd_dom_node_replace). The document goes when
// the last record holding it is deleted: a tree of hundreds of thousands of
// nodes costs a few dozen allocations, and its deletion as many releases.
#include "support/domnode.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>

#include "platform/platform.h"
#include "support/diag.h"
#include "support/helpers.h"
#include "support/xmlreader.h"

namespace xmlreader {

// The file's bytes and the arena of the tree read from them. Nothing in it
// is released alone.
class Document {
public:
    // Null when out of memory. The first text block is allocated with the
    // record itself.
    static Document *create(size_t textBytes, bool whole)
    {
        void *place = sd_alloc(sizeof(Document) + sizeof(Block) + textBytes);
        if (!place)
            return nullptr;
        auto *document = new (place) Document();
        auto *first = reinterpret_cast<Block *>(document + 1);
        *first = Block{nullptr, textBytes, 0};
        document->firstText_ = first;
        // The tree takes some three times its text: a small document's in
        // one block when the text is whole.
        const size_t estimate = !whole ? kStreamBlock : textBytes <= kLargestBlock / 3 ? textBytes * 3 : kLargestBlock;
        document->nextSize_ = estimate > kFirstBlock ? estimate : kFirstBlock;
        return document;
    }

    static void release(Document *document)
    {
        if (!document)
            return;
        for (Block *list : {document->nodes_, document->texts_}) {
            while (list) {
                Block *previous = list->previous;
                platform().free(list);
                list = previous;
            }
        }
        platform().free(document);
    }

    char *firstText() { return reinterpret_cast<char *>(firstText_ + 1); }

    char *addText(size_t bytes, size_t &granted)
    {
        auto *block = static_cast<Block *>(sd_alloc(sizeof(Block) + bytes));
        if (!block)
            return nullptr;
        *block = Block{texts_, bytes, bytes};
        texts_ = block;
        granted = bytes;
        return reinterpret_cast<char *>(block + 1);
    }

    // `size` bytes aligned for the tree's records; null when out of memory.
    void *allocate(size_t size)
    {
        size = (size + kAlignment - 1) & ~(kAlignment - 1);
        if (!nodes_ || nodes_->size - nodes_->used < size) {
            if (!addNodeBlock(size))
                return nullptr;
        }
        char *place = reinterpret_cast<char *>(nodes_ + 1) + nodes_->used;
        nodes_->used += size;
        return place;
    }

    // The heap records that hold the document.
    size_t holders = 0;

private:
    struct Block {
        Block *previous;
        size_t size; // usable bytes after the header
        size_t used;
    };
    static constexpr size_t kAlignment = alignof(void *);
    // Blocks double from the first (sized from the text) up to the largest.
    static constexpr size_t kFirstBlock = 1024 - sizeof(Block);
    static constexpr size_t kStreamBlock = 8 * 1024 - sizeof(Block);
    static constexpr size_t kLargestBlock = 1024 * 1024 - sizeof(Block);
    static_assert(sizeof(Block) % kAlignment == 0, "block contents start aligned");

    bool addNodeBlock(size_t needed)
    {
        size_t size = nextSize_ > needed ? nextSize_ : needed;
        auto *block = static_cast<Block *>(sd_alloc(sizeof(Block) + size));
        if (!block)
            return false;
        *block = Block{nodes_, size, 0};
        nodes_ = block;
        if (nextSize_ < kLargestBlock)
            nextSize_ = nextSize_ * 2 + sizeof(Block) < kLargestBlock ? nextSize_ * 2 + sizeof(Block) : kLargestBlock;
        return true;
    }

    Block *firstText_ = nullptr; // allocated with the record, not in texts_
    Block *texts_ = nullptr;
    Block *nodes_ = nullptr;
    size_t nextSize_ = kFirstBlock;
};

} // namespace xmlreader

namespace {

using xmlreader::Document;

// The word before every node record: the document its parts lie in (none
// for the heap), and whether the record itself is on the heap.
constexpr uintptr_t kHeapRecord = 1;
static_assert(sizeof(Document) % alignof(void *) == 0, "the first text block follows the record aligned");
static_assert(alignof(Document) > kHeapRecord, "the flag fits below the document's address");

uintptr_t &wordOf(sd_dom_node *node) { return *(reinterpret_cast<uintptr_t *>(node) - 1); }
Document *documentOf(uintptr_t word) { return reinterpret_cast<Document *>(word & ~kHeapRecord); }

struct HeapRecord {
    uintptr_t word;
    sd_dom_node node;
};
// A node of a document: its cell in its owner's list, its word, the node.
struct LeafRecord {
    sd_list_node cell;
    uintptr_t word;
    sd_dom_node node;
};
struct ElementRecord {
    sd_list_node cell;
    uintptr_t word;
    sd_dom_node node;
    sd_list children;
    sd_list attributes;
};
static_assert(offsetof(HeapRecord, node) == sizeof(uintptr_t) &&
                  offsetof(LeafRecord, node) == offsetof(LeafRecord, word) + sizeof(uintptr_t) &&
                  offsetof(ElementRecord, node) == offsetof(ElementRecord, word) + sizeof(uintptr_t),
              "the word lies right before the node");

HeapRecord *heapRecordOf(sd_dom_node *node)
{
    return reinterpret_cast<HeapRecord *>(reinterpret_cast<char *>(node) - offsetof(HeapRecord, node));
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

// The document loses one of the records that hold it.
void letGo(Document *document)
{
    if (--document->holders == 0)
        Document::release(document);
}

// Releases what a heap record holds, not the record: its heap parts one by
// one, or its hold on a document.
void releaseContents(sd_dom_node *node)
{
    if (Document *document = documentOf(wordOf(node))) {
        wordOf(node) = kHeapRecord;
        *node = sd_dom_node{};
        letGo(document);
        return;
    }
    platform().free(node->name);
    platform().free(node->value);
    deleteNodeList(node->children);
    deleteNodeList(node->attributes);
    *node = sd_dom_node{};
}

bool addLists(sd_dom_node *node)
{
    node->children = sd_list_new();
    node->attributes = sd_list_new();
    return node->children && node->attributes;
}

} // namespace

sd_dom_node *sd_dom_node_create(const char *name, const char *value, int withLists)
{
    auto *record = static_cast<HeapRecord *>(sd_alloc_zeroed(1, sizeof(HeapRecord)));
    if (!record)
        return nullptr;
    record->word = kHeapRecord;
    sd_dom_node *node = &record->node;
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
    if (!node || !(wordOf(node) & kHeapRecord))
        return; // a node of a read document goes with its document
    releaseContents(node);
    platform().free(heapRecordOf(node));
}

void sd_dom_node_replace(sd_dom_node *node, sd_dom_node *source)
{
    if (!node || !source || node == source || !(wordOf(node) & kHeapRecord))
        return;
    const uintptr_t sourceWord = wordOf(source);
    if (!(sourceWord & kHeapRecord)) {
        // A node of a read document: the node shares it, and holds it
        // before letting go of what it had (which may be that document).
        Document *document = documentOf(sourceWord);
        ++document->holders;
        const sd_dom_node taken = *source;
        releaseContents(node);
        *node = taken;
        wordOf(node) = reinterpret_cast<uintptr_t>(document) | kHeapRecord;
        return;
    }
    const sd_dom_node taken = *source;
    *source = sd_dom_node{};
    wordOf(source) = kHeapRecord;
    releaseContents(node);
    *node = taken;
    wordOf(node) = sourceWord;
    platform().free(heapRecordOf(source));
}

sd_dom_node *sd_dom_node_attribute(const sd_dom_node *node, const char *name)
{
    return name ? const_cast<sd_dom_node *>(sd_dom_attribute(node, name)) : nullptr;
}

int sd_dom_read_file(sd_dom_node *node, const char *path)
{
    if (!node || !path || !(wordOf(node) & kHeapRecord))
        return -1;
    FILE *stream = platform().fopen(path, "r");
    if (!stream)
        return -1;
    // The bound holds for the bytes in the file: read in text mode, each
    // CR LF would count as one byte. Refused before it is read at all.
    long long size = platform().streamSize(stream);
    if (size > static_cast<long long>(sd_dom_document_limit) ||
        (size >= 0 && platform().fseek(stream, 0, SEEK_SET) != 0)) {
        if (size > static_cast<long long>(sd_dom_document_limit))
            sd_error("%s", xmlreader::kDocumentTooLarge);
        platform().fclose(stream);
        return -1;
    }
    sd_dom_node *root = nullptr;
    // Text mode gives at most the file's bytes: one block holds them all,
    // with room for the one more byte that shows the end.
    int status = xmlreader::readDocument(&root, stream, nullptr, size >= 0 ? static_cast<size_t>(size) + 1 : 0);
    platform().fclose(stream);
    if (status != 0)
        return -1;
    sd_dom_node_replace(node, root);
    return 0;
}

namespace xmlreader {

Document *newDocument(size_t textBytes, bool whole) { return Document::create(textBytes, whole); }

void releaseDocument(Document *document) { Document::release(document); }

char *documentText(Document *document) { return document->firstText(); }

char *moreText(Document *document, size_t bytes, size_t &granted) { return document->addText(bytes, granted); }

sd_dom_node *newDocumentRoot(Document *document, const char *name)
{
    auto *record = static_cast<HeapRecord *>(sd_alloc(sizeof(HeapRecord)));
    auto *lists = static_cast<sd_list *>(document->allocate(2 * sizeof(sd_list)));
    if (!record || !lists) {
        platform().free(record);
        return nullptr;
    }
    lists[0] = lists[1] = sd_list{nullptr, nullptr, 0};
    record->word = reinterpret_cast<uintptr_t>(document) | kHeapRecord;
    record->node = sd_dom_node{const_cast<char *>(name), nullptr, &lists[0], &lists[1]};
    ++document->holders;
    return &record->node;
}

sd_dom_node *addElement(Document *document, sd_list *list, const char *name)
{
    auto *record = static_cast<ElementRecord *>(document->allocate(sizeof(ElementRecord)));
    if (!record)
        return nullptr;
    record->word = reinterpret_cast<uintptr_t>(document);
    record->children = record->attributes = sd_list{nullptr, nullptr, 0};
    record->node = sd_dom_node{const_cast<char *>(name), nullptr, &record->children, &record->attributes};
    sd_list_append_cell(list, &record->cell, &record->node);
    return &record->node;
}

sd_dom_node *addLeaf(Document *document, sd_list *list, const char *name, const char *value)
{
    auto *record = static_cast<LeafRecord *>(document->allocate(sizeof(LeafRecord)));
    if (!record)
        return nullptr;
    record->word = reinterpret_cast<uintptr_t>(document);
    record->node = sd_dom_node{const_cast<char *>(name), const_cast<char *>(value), nullptr, nullptr};
    sd_list_append_cell(list, &record->cell, &record->node);
    return &record->node;
}

} // namespace xmlreader

void sd_dom_range::iterator::settle()
{
    for (; cell_; cell_ = cell_->next) {
        const auto *node = static_cast<const sd_dom_node *>(cell_->data);
        if (node && node->name && (comments_ || !sd_dom_is_comment(*node)))
            return;
    }
}

sd_dom_range sd_dom_nodes(const sd_dom_node *node, sd_dom_part part)
{
    if (!node)
        return sd_dom_range(nullptr, false);
    if (part == sd_dom_part::attributes)
        return sd_dom_range(node->attributes, true);
    return sd_dom_range(node->children, part == sd_dom_part::elementsAndComments);
}

bool sd_dom_is_comment(const sd_dom_node &node) { return node.name && strcmp(node.name, "#comment") == 0; }

const sd_dom_node *sd_dom_attribute(const sd_dom_node *node, std::string_view name)
{
    if (name.empty())
        return nullptr;
    for (const sd_dom_node &attribute : sd_dom_nodes(node, sd_dom_part::attributes)) {
        if (name == attribute.name)
            return &attribute;
    }
    return nullptr;
}

const char *sd_dom_attribute_value(const sd_dom_node *node, std::string_view name)
{
    const sd_dom_node *attribute = sd_dom_attribute(node, name);
    return attribute ? (attribute->value ? attribute->value : "") : nullptr;
}

void sd_dom_write(const sd_dom_node &node, std::string &out, sd_dom_rewrite rewrite)
{
    out += '<';
    out += node.name;
    for (const sd_dom_node &attribute : sd_dom_nodes(&node, sd_dom_part::attributes)) {
        const char *given = rewrite.value ? rewrite.value(rewrite.context, attribute) : nullptr;
        const std::string_view value = given ? given : attribute.value ? attribute.value : "";
        const char quote = value.find('"') == std::string_view::npos ? '"' : '\'';
        out += ' ';
        out += attribute.name;
        out += '=';
        out += quote;
        out += value;
        out += quote;
    }
    out += '>';
    for (const sd_dom_node &child : sd_dom_nodes(&node, sd_dom_part::elementsAndComments)) {
        if (sd_dom_is_comment(child)) {
            out += "<!--";
            out += child.value ? child.value : "";
            out += "-->";
        } else {
            sd_dom_write(child, out, rewrite);
        }
    }
    if (node.value)
        out += node.value;
    out += "</";
    out += node.name;
    out += ">\n";
}
