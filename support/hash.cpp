// sd_hash: a chained hash table. Entries keep their hash value, so growth
// relinks them without hashing again.
#include "support/hash.h"

#include <string.h>

#include "platform/platform.h"
#include "support/helpers.h"

namespace {

constexpr uint64_t kDefaultBucketCount = 10;
constexpr uint64_t kGrowthFactor = 4;

uint32_t hashText(const void *key) { return sd_hash_string(static_cast<const char *>(key)); }

int compareText(const void *key1, const void *key2)
{
    return strcmp(static_cast<const char *>(key1), static_cast<const char *>(key2));
}

// Keys are borrowed texts, compared byte-wise (case-sensitive).
constexpr sd_hash_ops kDefaultOps = {hashText, compareText, nullptr, nullptr, nullptr, nullptr};

// Counts are 64-bit while size_t may be narrower, so the bound is checked before the cast, which
// could otherwise cut the count to a smaller one. The zero fill makes each bucket an empty chain.
sd_hash_entry **newBuckets(uint64_t count)
{
    if (count > SIZE_MAX / sizeof(sd_hash_entry *))
        return nullptr;
    return static_cast<sd_hash_entry **>(sd_alloc_zeroed(static_cast<size_t>(count), sizeof(sd_hash_entry *)));
}

// Overwrites both links of the entry, so a caller moving it out of another chain must have read
// its `next` first. The size is a parameter because growth links into the new array while the
// table still holds the old size.
void linkAtHead(sd_hash_entry **buckets, uint64_t size, sd_hash_entry *entry)
{
    sd_hash_entry **head = &buckets[entry->hash_value % size];
    entry->prev = nullptr;
    entry->next = *head;
    if (*head)
        (*head)->prev = entry;
    *head = entry;
}

// Four times the buckets. When the new array cannot be had the table keeps
// its size: chains grow longer and the next insertion tries again.
void grow(sd_hash *table)
{
    if (table->size > UINT64_MAX / kGrowthFactor)
        return;
    uint64_t newSize = table->size * kGrowthFactor;
    sd_hash_entry **buckets = newBuckets(newSize);
    if (!buckets)
        return;
    // Nothing in this loop can fail, so the table is never left half moved. An entry with hash 57
    // goes from bucket 7 of 10 to bucket 17 of 40.
    for (uint64_t index = 0; index < table->size; ++index) {
        sd_hash_entry *entry = table->buckets[index];
        while (entry) {
            sd_hash_entry *next = entry->next;
            linkAtHead(buckets, newSize, entry);
            entry = next;
        }
    }
    platform().free(table->buckets);
    table->buckets = buckets;
    table->size = newSize;
}

sd_hash_entry *firstFrom(const sd_hash *table, uint64_t index)
{
    for (; index < table->size; ++index)
        if (table->buckets[index])
            return table->buckets[index];
    return nullptr;
}

} // namespace

sd_hash *sd_hash_new(uint64_t size, const sd_hash_ops *ops)
{
    if (size == 0)
        size = kDefaultBucketCount;
    sd_hash *table = static_cast<sd_hash *>(sd_alloc_zeroed(1, sizeof(sd_hash)));
    sd_hash_entry **buckets = newBuckets(size);
    // Both allocations are tried before either is checked, so one branch undoes whichever
    // succeeded.
    if (!table || !buckets) {
        platform().free(table);
        platform().free(buckets);
        return nullptr;
    }
    table->count = 0;
    table->size = size;
    table->buckets = buckets;
    // The operations record is kept by pointer and must outlive the table.
    table->ops = ops ? ops : &kDefaultOps;
    return table;
}

sd_hash_entry *sd_hash_find(sd_hash *table, const void *key)
{
    if (!table || !key)
        return nullptr;
    uint32_t hashValue = table->ops->hash(key);
    // The modulo needs a nonzero size: sd_hash_new replaces 0, and growth only multiplies.
    for (sd_hash_entry *entry = table->buckets[hashValue % table->size]; entry; entry = entry->next)
        if (table->ops->compare(key, entry->key) == 0)
            return entry;
    return nullptr;
}

sd_hash_entry *sd_hash_find_or_add(sd_hash *table, const void *key)
{
    if (!table || !key)
        return nullptr;
    if (sd_hash_entry *found = sd_hash_find(table, key))
        return found;

    auto *entry = static_cast<sd_hash_entry *>(sd_alloc_zeroed(1, sizeof(sd_hash_entry)));
    if (!entry)
        return nullptr;
    // The key is copied before anything is linked, so a failed copy leaves the table as it was.
    if (table->ops->key_dup) {
        entry->key = table->ops->key_dup(key);
        if (!entry->key) { // a copy that cannot be made is memory run out
            platform().free(entry);
            return nullptr;
        }
    } else {
        // A borrowed key must stay alive and unchanged for as long as its entry exists.
        entry->key = const_cast<void *>(key);
    }
    entry->table = table;
    entry->hash_value = table->ops->hash(key);

    // Growing before linking places the new entry once, by the final size. With 10 buckets, the
    // 22nd key finds 21 entries, more than 20, and the table grows to 40.
    if (table->count > 2 * table->size)
        grow(table);
    linkAtHead(table->buckets, table->size, entry);
    table->count += 1;
    return entry;
}

sd_hash_entry *sd_hash_put(sd_hash *table, const void *key, void *data)
{
    sd_hash_entry *entry = sd_hash_find_or_add(table, key);
    if (!entry)
        return nullptr;
    // A new entry's data is null, so data_free must accept null. The old data goes before the new
    // is copied, so `data` must not depend on it.
    if (table->ops->data_free)
        table->ops->data_free(entry->data);
    entry->data = table->ops->data_dup ? table->ops->data_dup(data) : data;
    return entry;
}

sd_hash_entry *sd_hash_first(sd_hash *table)
{
    if (!table || table->size == 0)
        return nullptr;
    return firstFrom(table, 0);
}

// Continues from the entry's own links and stored hash, so the entry must still exist. An
// insertion that grows the table between calls reorders the walk.
sd_hash_entry *sd_hash_next(sd_hash_entry *entry)
{
    if (!entry)
        return nullptr;
    if (entry->next)
        return entry->next;
    const sd_hash *table = entry->table;
    return firstFrom(table, entry->hash_value % table->size + 1);
}

void sd_hash_clear(sd_hash *table)
{
    if (!table)
        return;
    for (uint64_t index = 0; index < table->size; ++index) {
        sd_hash_entry *entry = table->buckets[index];
        while (entry) {
            sd_hash_entry *next = entry->next;
            if (table->ops->key_free)
                table->ops->key_free(entry->key);
            if (table->ops->data_free)
                table->ops->data_free(entry->data);
            platform().free(entry);
            entry = next;
        }
        // Emptying the bucket keeps later lookups away from the released entries, and the table
        // can be filled again at its present size.
        table->buckets[index] = nullptr;
    }
    table->count = 0;
}

void sd_hash_delete(sd_hash *table)
{
    if (!table)
        return;
    // Clearing comes first because it still needs the buckets and the operations.
    sd_hash_clear(table);
    platform().free(table->buckets);
    platform().free(table);
}

uint32_t sd_hash_string(const char *key)
{
    uint32_t hashValue = 0;
    if (!key)
        return hashValue;
    // The signed char cast gives the same hash whether plain char is signed or not: byte 0xE9
    // counts as -23, modulo 2^32. "ab" gives 97 × 31 + 98 = 3105; null and empty text both give 0.
    for (const char *c = key; *c; ++c)
        hashValue = hashValue * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*c)));
    return hashValue;
}
