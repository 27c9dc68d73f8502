// sd_dom_node: the DOM tree, and the reader of the XML subset of log4crc.xml.
//
// Every node must come from sd_dom_node_create (or sd_dom_node_new) or from
// the reader: each carries a word before its record that says where its
// parts live. A node from sd_dom_node_create keeps its texts, lists and list
// cells on the heap. A tree from the reader is one document: the file's
// bytes, in which its names, values and texts lie terminated in place, and
// one arena holding every node but the root, with its list cell and its
// lists. The root holds the document; it is released when the root is
// deleted (or the node that took the root over with sd_dom_node_replace is),
// unless a node taken out of the tree still holds it.
//
// A node of a read tree found by walking it lives as long as its tree;
// deleting it alone, once or more, releases and changes nothing (it can still
// be read, and taken over). To keep a node beyond its tree, take it out with
// sd_dom_node_replace: the target then holds the tree's document, and the
// node's subtree stays valid after the tree's root is deleted, until the
// target is deleted. A read tree is not changed by hand: a node appended to
// one of its lists, or a text set in it, is not released with it.
#pragma once

#include <stddef.h>
#include <stdio.h>

#include "support/list.h"

struct sd_dom_node {
    char *name;          // element or attribute name, "#comment"; owned
    char *value;         // owned, or null
    sd_list *children;   // sd_dom_node elements and comments, or null
    sd_list *attributes; // sd_dom_node attributes, or null
};

// A new node; `name` and `value` are copied when given; with `withLists` both
// lists are created empty, otherwise both are null. Null when memory runs out.
sd_dom_node *sd_dom_node_create(const char *name, const char *value, int withLists);

// sd_dom_node_create with lists.
sd_dom_node *sd_dom_node_new(const char *name, const char *value);

// Releases the node, its texts, both lists and every node in them; for the
// root of a read tree (or a node holding its document), its hold on the
// document, which goes with the last. Nothing for null, nor for a node inside
// a read tree (its tree releases it).
void sd_dom_node_delete(sd_dom_node *node);

// Releases what `node` holds, moves the four fields of `source` into it and
// releases the source record; a read root's document passes to `node`. A
// source inside a read tree stays where it is: `node` then shares its
// subtree and holds its document (without allocating). Nothing when either is
// null, when they are the same, or when `node` lies inside a read tree.
void sd_dom_node_replace(sd_dom_node *node, sd_dom_node *source);

// The first attribute named exactly `name`; null when none, when the node or
// its attribute list is null, or when `name` is null or empty.
sd_dom_node *sd_dom_node_attribute(const sd_dom_node *node, const char *name);

// The most bytes a document may have: a longer one is refused.
constexpr size_t sd_dom_document_limit = size_t{16} << 20;

// Reads the file at `path` (text mode) into `node`, which takes over the root
// element's contents. 0 when read; -1 when the file cannot be opened or is not
// accepted, or `node` lies inside a read tree (the node is then unchanged).
// The 16 MiB bound is that of the bytes in the file: a larger file is refused
// before any of it is read, and the file is read into one block of its size.
int sd_dom_read_file(sd_dom_node *node, const char *path);

// Reads `stream`. 0: accepted, the root stored in *root; 1: not accepted
// (syntax error, mismatched end tag, the input could not be buffered or read,
// or it is longer than 16 MiB); 2: nesting too deep.
int sd_dom_read_stream(sd_dom_node **root, FILE *stream);

// Where in the file a reading found things, for a caller that points at lines
// (the tool's lint). Lines count from 1, each line feed starting a new one.
struct sd_dom_report {
    // Called, when not null, for each element and attribute as it is added to
    // the tree, with the line of its name. The node belongs to the tree, which
    // is deleted when the document is not accepted.
    void (*noted)(void *context, const sd_dom_node *node, int line);
    void *context;
    // Written by the reading:
    int errorLine;     // the line where the document was refused; 0 when accepted
    char reason[160];  // why, in plain words; empty when accepted
    int skippedLine;   // the line of the first byte the reader dropped (an '&', or a
    int skippedByte;   //   byte no token begins with); 0 and -1 when none
};

// sd_dom_read_stream, also filling `report` when it is not null.
int sd_dom_read_stream_reported(sd_dom_node **root, FILE *stream, sd_dom_report *report);

// ---- Reading a tree ---------------------------------------------------------------
// Every walk of a tree goes through these: the nodes of one of a node's lists
// in document order, and an attribute by name.

#include <string>
#include <string_view>

// Which of a node's lists a range goes over.
enum class sd_dom_part : unsigned char {
    elements,            // the children, comments passed over
    elementsAndComments, // the children, comments included
    attributes,
};

// The nodes of one list of a node, as references, skipping cells without a
// node or a name:
//   for (const sd_dom_node &child : sd_dom_nodes(element)) ...
// Empty for a null node or list. The list is not to change while it is gone over.
class sd_dom_range {
public:
    class iterator {
    public:
        using value_type = sd_dom_node;
        using difference_type = long;
        iterator() = default;
        iterator(const sd_list_node *cell, bool comments) : cell_(cell), comments_(comments) { settle(); }
        const sd_dom_node &operator*() const { return *static_cast<const sd_dom_node *>(cell_->data); }
        const sd_dom_node *operator->() const { return static_cast<const sd_dom_node *>(cell_->data); }
        iterator &operator++()
        {
            cell_ = cell_->next;
            settle();
            return *this;
        }
        iterator operator++(int)
        {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator &other) const { return cell_ == other.cell_; }

    private:
        void settle();
        const sd_list_node *cell_ = nullptr;
        bool comments_ = true;
    };

    sd_dom_range(const sd_list *list, bool comments) : list_(list), comments_(comments) {}
    iterator begin() const { return iterator(list_ ? list_->first : nullptr, comments_); }
    iterator end() const { return iterator(); }
    bool empty() const { return begin() == end(); }

private:
    const sd_list *list_;
    bool comments_;
};

sd_dom_range sd_dom_nodes(const sd_dom_node *node, sd_dom_part part = sd_dom_part::elements);

// Whether the node is a comment.
bool sd_dom_is_comment(const sd_dom_node &node);

// The value of the first attribute of `node` named exactly `name`: "" when it
// has none, null when the node has no such attribute (or `name` is empty).
const char *sd_dom_attribute_value(const sd_dom_node *node, std::string_view name);

// The first attribute of `node` named exactly `name`, as sd_dom_node_attribute.
const sd_dom_node *sd_dom_attribute(const sd_dom_node *node, std::string_view name);

// The tree under `node` written back as a document that the reader reads
// into the same tree: names and texts as read (the reader knows no entity,
// so none is made), each attribute value in the quotes it does not hold, an
// element's text after its children, each end tag followed by a line feed.
// `rewrite`, when given, may give a value to write in place of an
// attribute's (null: the attribute's own).
struct sd_dom_rewrite {
    const char *(*value)(void *context, const sd_dom_node &attribute);
    void *context;
};
void sd_dom_write(const sd_dom_node &node, std::string &out, sd_dom_rewrite rewrite = {nullptr, nullptr});
