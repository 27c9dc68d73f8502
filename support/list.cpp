// sd_list: a doubly linked list of borrowed pointers.
#include "support/list.h"

#include "platform/platform.h"
#include "support/helpers.h"

// The zero-filled record is already a valid empty list, with both ends null and a count of 0.
sd_list *sd_list_new(void) { return static_cast<sd_list *>(sd_alloc_zeroed(1, sizeof(sd_list))); }

sd_list_node *sd_list_append(sd_list *list, void *data)
{
    if (!list)
        return nullptr;
    auto *node = static_cast<sd_list_node *>(sd_alloc_zeroed(1, sizeof(sd_list_node)));
    if (!node)
        return nullptr;
    sd_list_append_cell(list, node, data);
    return node;
}

// The cell must not be linked in a list already: its old links are overwritten without mending its
// neighbours.
void sd_list_append_cell(sd_list *list, sd_list_node *cell, void *data)
{
    if (!list || !cell)
        return;
    cell->data = data;
    cell->list = list;
    cell->prev = list->last;
    cell->next = nullptr;
    // A null last means the list is empty, so the cell becomes both ends. This test needs the old
    // last, hence last moves only afterwards.
    if (list->last)
        list->last->next = cell;
    else
        list->first = cell;
    list->last = cell;
    list->count += 1;
}

sd_list_node *sd_list_first(sd_list *list) { return list ? list->first : nullptr; }

sd_list_node *sd_list_next(sd_list_node *node) { return node ? node->next : nullptr; }

void sd_list_foreach(sd_list *list, int (*function)(void *data, void *user), void *user)
{
    if (!list || !function)
        return;
    sd_list_node *node = list->first;
    while (node) {
        // The function may release what the node points to, never the node.
        void *data = node->data;
        int stop = function(data, user);
        if (stop)
            return;
        // Because the successor is read after the call, a node that the function appends is
        // visited too, even from the last node.
        node = node->next;
    }
}

void sd_list_delete(sd_list *list)
{
    if (!list)
        return;
    sd_list_node *node = list->first;
    while (node) {
        // Saved first, since the node cannot be read once freed.
        sd_list_node *next = node->next;
        platform().free(node);
        node = next;
    }
    platform().free(list);
}
