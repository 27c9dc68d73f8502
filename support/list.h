// sd_list: a doubly linked list of borrowed pointers.
#pragma once

#include <stdint.h>

struct sd_list;

struct sd_list_node {
    void *data;
    sd_list *list;
    sd_list_node *next;
    sd_list_node *prev;
};

struct sd_list {
    sd_list_node *first;
    sd_list_node *last;
    uint64_t count;
};

// A new empty list; null when memory runs out.
sd_list *sd_list_new(void);

// Appends `data`; the new last node, or null when the list is null or memory
// runs out (list unchanged).
sd_list_node *sd_list_append(sd_list *list, void *data);

// Appends `data` in `cell`, a node record the caller provides and keeps (as
// the XML reader does for the cells of a read tree, which live in its arena):
// sd_list_delete must then not be used on the list. Nothing when the list or
// the cell is null.
void sd_list_append_cell(sd_list *list, sd_list_node *cell, void *data);

// First node; null when the list is null or empty.
sd_list_node *sd_list_first(sd_list *list);

// The node's successor; null when the node is null or last.
sd_list_node *sd_list_next(sd_list_node *node);

// Calls `function(data, user)` for each node from the first, reading the
// successor after each call; stops after the first non-zero result. Nothing
// when the list or the function is null.
void sd_list_foreach(sd_list *list, int (*function)(void *data, void *user), void *user);

// Releases the nodes and the list record, not the data. Nothing for null.
void sd_list_delete(sd_list *list);
