// sd_hash: a chained hash table keyed through a record of operations.
//
// The table borrows keys and data unless the optional slots of its operations
// copy or free them. Nothing here locks.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct sd_hash;

struct sd_hash_ops {
    uint32_t (*hash)(const void *key);                  // required
    int (*compare)(const void *key1, const void *key2); // required: 0 when equal
    void *(*key_dup)(const void *key);                  // optional
    void (*key_free)(void *key);                        // optional
    void *(*data_dup)(const void *data);                // optional
    void (*data_free)(void *data);                      // optional
};

struct sd_hash_entry {
    void *key;
    void *data;
    sd_hash *table;
    uint32_t hash_value;
    sd_hash_entry *next;
    sd_hash_entry *prev;
};

struct sd_hash {
    uint64_t count;
    uint64_t size;
    sd_hash_entry **buckets;
    const sd_hash_ops *ops;
};

// A new empty table of `size` buckets (0 means 10) with `ops` (null: the
// default operations: sd_hash_string and strcmp). Null when memory runs out.
sd_hash *sd_hash_new(uint64_t size, const sd_hash_ops *ops);

// The entry whose key compares equal to `key`; null when none, or when the
// table or the key is null.
sd_hash_entry *sd_hash_find(sd_hash *table, const void *key);

// The existing entry for `key`, or a new one without data. Grows the table ×4
// first when it holds more than 2 × size entries. Null when memory runs out
// (table unchanged) or when the table or the key is null.
sd_hash_entry *sd_hash_find_or_add(sd_hash *table, const void *key);

// The key's entry, created when missing, after its data was set (the old data
// passed to data_free first). Null when no entry can be had.
sd_hash_entry *sd_hash_put(sd_hash *table, const void *key, void *data);

// Iteration: buckets in ascending index, within a bucket the most recently
// linked first. Null at the end, and for null arguments.
sd_hash_entry *sd_hash_first(sd_hash *table);
sd_hash_entry *sd_hash_next(sd_hash_entry *entry);

// Removes every entry (key_free and data_free applied); the buckets stay.
// Nothing for a null table.
void sd_hash_clear(sd_hash *table);

// Clears the table, then releases its buckets and record. Nothing for null.
void sd_hash_delete(sd_hash *table);

// h = h × 31 + byte (bytes taken as signed 8-bit), modulo 2^32, from 0.
uint32_t sd_hash_string(const char *key);
