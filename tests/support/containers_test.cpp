// The hash table, the list and the stack.
#include <gtest/gtest.h>

#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "support/hash.h"
#include "support/list.h"
#include "support/stack.h"
#include "tests/common/fake_platform.h"

namespace {

using tuxantest::FakePlatform;

// Reads each key as a C string, so it suits tables with string keys. The keys are copied into the
// result, which stays valid after the table is cleared or deleted.
std::vector<std::string> iterationOrder(sd_hash *table)
{
    std::vector<std::string> keys;
    for (sd_hash_entry *entry = sd_hash_first(table); entry; entry = sd_hash_next(entry))
        keys.push_back(static_cast<const char *>(entry->key));
    return keys;
}

// The entry is in the chain of bucket hash_value mod size, with sound links.
bool linkedInItsBucket(const sd_hash *table, const sd_hash_entry *wanted)
{
    const sd_hash_entry *previous = nullptr;
    // The bucket is worked out from the table's present size, so after a growth an entry still
    // hanging in its old bucket is reported as missing.
    for (const sd_hash_entry *entry = table->buckets[wanted->hash_value % table->size]; entry; entry = entry->next) {
        // `previous` starts as null, so the head of the chain must have a null `prev` and each
        // later entry must point back to the one just passed. Links beyond `wanted` are not looked
        // at.
        if (entry->prev != previous)
            return false;
        if (entry == wanted)
            return true;
        previous = entry;
    }
    return false;
}

TEST(HashString, GivenValues)
{
    EXPECT_EQ(sd_hash_string(""), 0u);
    // Each step multiplies by 31 and adds the next byte: 97, then 97 * 31 + 98 = 3105, then 3105 *
    // 31 + 99 = 96354.
    EXPECT_EQ(sd_hash_string("abc"), 96354u);
    // As a signed byte 0xE9 is -23, which becomes 2^32 - 23 = 4294967273. Unsigned bytes would
    // give 233.
    EXPECT_EQ(sd_hash_string("\xE9"), 4294967273u); // bytes are signed
    // The literal is split because "a" is a hexadecimal digit and would otherwise be read as part
    // of the escape. The expected product wraps modulo 2^32, as the hash does.
    EXPECT_EQ(sd_hash_string("\xE9"
                             "a"),
              (4294967273u * 31u) + 97u);
}

TEST(Hash, DefaultTableFindsAddsAndReplaces)
{
    // The containers allocate through the platform, which is how `allocationsUntilFailure` reaches
    // them, so the fake is declared first and outlives the table.
    FakePlatform fake;
    sd_hash *table = sd_hash_new(0, nullptr);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->size, 10u);
    EXPECT_EQ(sd_hash_first(table), nullptr);

    // A local array has an address of its own, different from that of the literal "stream", so the
    // lookups below can match by content alone.
    char key[] = "stream";
    int first = 1, second = 2;
    sd_hash_entry *entry = sd_hash_put(table, key, &first);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->key, key); // borrowed
    EXPECT_EQ(entry->hash_value, sd_hash_string("stream"));
    EXPECT_EQ(sd_hash_find(table, "stream"), entry); // byte-wise comparison, not identity
    EXPECT_EQ(sd_hash_find(table, "Stream"), nullptr);
    EXPECT_EQ(sd_hash_find_or_add(table, "stream"), entry);
    // A put on a present key swaps the data inside the same entry: pointers to the entry stay good
    // and the count stays 1.
    EXPECT_EQ(sd_hash_put(table, "stream", &second), entry);
    EXPECT_EQ(entry->data, &second);
    EXPECT_EQ(table->count, 1u);

    sd_hash_entry *other = sd_hash_find_or_add(table, "Stream");
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, entry);
    EXPECT_EQ(other->data, nullptr);
    EXPECT_EQ(table->count, 2u);

    sd_hash_entry *empty = sd_hash_find_or_add(table, "");
    EXPECT_EQ(table->buckets[0], empty);

    // Clearing drops the entries but keeps the 10 buckets, and the table can still be searched
    // afterwards.
    sd_hash_clear(table);
    EXPECT_EQ(table->count, 0u);
    EXPECT_EQ(table->size, 10u);
    EXPECT_EQ(sd_hash_first(table), nullptr);
    EXPECT_EQ(sd_hash_find(table, "stream"), nullptr);
    sd_hash_delete(table);
}

TEST(Hash, AbsentArguments)
{
    FakePlatform fake;
    sd_hash *table = sd_hash_new(5, nullptr);
    EXPECT_EQ(sd_hash_find(nullptr, "a"), nullptr);
    EXPECT_EQ(sd_hash_find(table, nullptr), nullptr);
    EXPECT_EQ(sd_hash_find_or_add(nullptr, "a"), nullptr);
    EXPECT_EQ(sd_hash_find_or_add(table, nullptr), nullptr);
    EXPECT_EQ(sd_hash_put(table, nullptr, nullptr), nullptr);
    EXPECT_EQ(sd_hash_first(nullptr), nullptr);
    EXPECT_EQ(sd_hash_next(nullptr), nullptr);
    // These calls return nothing to compare; the check is that they come back when given null.
    sd_hash_clear(nullptr);
    sd_hash_delete(nullptr);
    sd_hash_delete(table);
}

TEST(Hash, IterationFollowsBucketsMostRecentFirst)
{
    FakePlatform fake;
    sd_hash *table = sd_hash_new(10, nullptr);
    // Hash values of one-letter keys are their codes: a=97 (bucket 7), k=107
    // (bucket 7), b=98 (bucket 8), d=100 (bucket 0).
    for (const char *key : {"a", "b", "k", "d"})
        sd_hash_find_or_add(table, key);
    // "a" and "k" share bucket 7 and "k" was added later, so it comes first: new entries go to the
    // head of their chain. Four keys in 10 buckets cause no growth, which would change this order.
    EXPECT_EQ(iterationOrder(table), (std::vector<std::string>{"d", "k", "a", "b"}));
    sd_hash_delete(table);
}

TEST(Hash, GrowsFourfoldAtTheFortySecondKey)
{
    FakePlatform fake;
    sd_hash *table = sd_hash_new(20, nullptr);
    // The table borrows the `c_str()` pointers, so the vector is filled before the first
    // insertion. Appending later could move the strings and leave the table with dangling keys.
    std::vector<std::string> keys;
    for (int i = 0; i < 42; ++i)
        keys.push_back("category." + std::to_string(i));
    for (int i = 0; i < 41; ++i)
        ASSERT_NE(sd_hash_find_or_add(table, keys[i].c_str()), nullptr);
    // The 41st key arrives with 40 present, exactly two per bucket, and the size stays. The 42nd
    // finds 41, more than 2 * 20, and the size becomes 4 * 20 = 80.
    EXPECT_EQ(table->size, 20u);
    ASSERT_NE(sd_hash_find_or_add(table, keys[41].c_str()), nullptr);
    EXPECT_EQ(table->size, 80u);
    EXPECT_EQ(table->count, 42u);

    // Counts visits per key, so an entry lost or linked twice while moving to the new buckets
    // shows up as a count other than 1.
    std::map<std::string, int> visits;
    for (sd_hash_entry *entry = sd_hash_first(table); entry; entry = sd_hash_next(entry)) {
        visits[static_cast<const char *>(entry->key)]++;
        EXPECT_TRUE(linkedInItsBucket(table, entry)) << static_cast<const char *>(entry->key);
    }
    EXPECT_EQ(visits.size(), 42u);
    for (const std::string &key : keys) {
        sd_hash_entry *entry = sd_hash_find(table, key.c_str());
        ASSERT_NE(entry, nullptr) << key;
        EXPECT_EQ(visits[key], 1) << key;
    }
    sd_hash_delete(table);
}

TEST(Hash, FailedGrowthKeepsTheTableAndTriesAgain)
{
    FakePlatform fake;
    // With a single bucket every key collides, and growth falls due at the fourth key, when 3
    // entries exceed 2 * 1.
    sd_hash *table = sd_hash_new(1, nullptr);
    for (const char *key : {"a", "b", "c"})
        sd_hash_find_or_add(table, key);
    fake.allocationsUntilFailure = 1; // the entry is allocated, the new buckets are not
    // Growth is an optimisation here: when it fails, the add still succeeds and the chain just
    // gets longer.
    ASSERT_NE(sd_hash_find_or_add(table, "d"), nullptr);
    EXPECT_EQ(table->size, 1u);
    EXPECT_EQ(table->count, 4u);
    // The counter is not reset before this add, so the test relies on the fake refusing one
    // allocation and then granting them again.
    ASSERT_NE(sd_hash_find_or_add(table, "e"), nullptr);
    EXPECT_EQ(table->size, 4u);
    for (const char *key : {"a", "b", "c", "d", "e"})
        EXPECT_NE(sd_hash_find(table, key), nullptr) << key;

    fake.allocationsUntilFailure = 0; // no entry: none, table unchanged
    EXPECT_EQ(sd_hash_find_or_add(table, "f"), nullptr);
    EXPECT_EQ(table->count, 5u);
    sd_hash_delete(table);

    for (long failing : {0L, 1L}) { // record, then buckets
        fake.allocationsUntilFailure = failing;
        EXPECT_EQ(sd_hash_new(20, nullptr), nullptr);
    }
}

// Operations that copy and free, counting their calls.
struct Counts {
    // The operations receive no context argument, so their counts live in one file-wide object,
    // which a test must reset before using them.
    int keyDup = 0, keyFree = 0, dataDup = 0, dataFree = 0;
    std::vector<std::string> freedData;
} counts;

// `strdup` needs a non-null text, so the table must not ask for a copy of absent data. The copies
// come from the C runtime, hence the plain `free` in `keyFree` and `dataFree`.
void *duplicate(const void *text) { return strdup(static_cast<const char *>(text)); }
uint32_t hashOf(const void *key) { return sd_hash_string(static_cast<const char *>(key)); }
int compareOf(const void *a, const void *b)
{
    return strcmp(static_cast<const char *>(a), static_cast<const char *>(b));
}
void *keyDup(const void *key)
{
    counts.keyDup++;
    return duplicate(key);
}
void keyFree(void *key)
{
    counts.keyFree++;
    free(key);
}
void *dataDup(const void *data)
{
    counts.dataDup++;
    return duplicate(data);
}
void dataFree(void *data)
{
    counts.dataFree++;
    counts.freedData.push_back(data ? static_cast<const char *>(data) : "(none)");
    free(data);
}

TEST(Hash, OptionalSlotsCopyAndFree)
{
    FakePlatform fake;
    counts = Counts();
    // The slots are filled by position, and `keyFree` and `dataFree` have the same type, so
    // swapping them would compile and show up in the counts alone.
    const sd_hash_ops ops = {hashOf, compareOf, keyDup, keyFree, dataDup, dataFree};
    sd_hash *table = sd_hash_new(4, &ops);
    char key[] = "layout";
    // The literals may be passed because the table stores the copies made by `dataDup`; `dataFree`
    // gets those copies and not the literals.
    sd_hash_entry *entry = sd_hash_put(table, key, const_cast<char *>("basic"));
    EXPECT_NE(entry->key, key);
    EXPECT_EQ(sd_hash_put(table, "layout", const_cast<char *>("dated")), entry);
    EXPECT_EQ(counts.keyDup, 1); // found again: no second copy
    EXPECT_EQ(counts.dataDup, 2);
    // The first put creates an entry with null data and frees that null, recorded as "(none)", on
    // storing "basic". The second put frees "basic" on storing "dated".
    EXPECT_EQ(counts.freedData, (std::vector<std::string>{"(none)", "basic"}));
    EXPECT_STREQ(static_cast<char *>(entry->data), "dated");
    sd_hash_delete(table);
    EXPECT_EQ(counts.keyFree, 1);
    EXPECT_EQ(counts.freedData.back(), "dated");
}

int collect(void *data, void *user)
{
    auto *seen = static_cast<std::vector<std::string> *>(user);
    seen->push_back(static_cast<const char *>(data));
    // A non-zero answer ends the walk. The test is for equality, so a vector that already holds
    // two items on entry would not stop it.
    return seen->size() == 2 ? 1 : 0; // stop after the second
}

TEST(List, AppendWalkAndStop)
{
    FakePlatform fake;
    sd_list *list = sd_list_new();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(sd_list_first(list), nullptr);
    char a[] = "a", b[] = "b", c[] = "c";
    sd_list_node *first = sd_list_append(list, a);
    EXPECT_EQ(list->first, first);
    EXPECT_EQ(list->last, first);
    EXPECT_EQ(list->count, 1u);
    sd_list_append(list, b);
    sd_list_node *last = sd_list_append(list, c);
    EXPECT_EQ(list->count, 3u);
    EXPECT_EQ(list->last, last);
    // Two steps back from the third node must reach the first, which checks the backward links
    // that the forward walk below does not use.
    EXPECT_EQ(last->prev->prev, first);

    std::string walked;
    for (sd_list_node *node = sd_list_first(list); node; node = sd_list_next(node))
        walked += static_cast<const char *>(node->data);
    EXPECT_EQ(walked, "abc");

    std::vector<std::string> seen;
    sd_list_foreach(list, collect, &seen);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));

    fake.allocationsUntilFailure = 0;
    EXPECT_EQ(sd_list_append(list, a), nullptr);
    EXPECT_EQ(list->count, 3u);
    EXPECT_EQ(list->last, last);

    EXPECT_EQ(sd_list_append(nullptr, a), nullptr);
    EXPECT_EQ(sd_list_first(nullptr), nullptr);
    EXPECT_EQ(sd_list_next(nullptr), nullptr);
    sd_list_foreach(nullptr, collect, &seen);
    sd_list_foreach(list, nullptr, nullptr);
    // The data are local arrays, so deleting the list must release its nodes and leave the data
    // alone.
    sd_list_delete(list);
    sd_list_delete(nullptr);
}

TEST(Stack, GrowsToItsMaximumAndShrinks)
{
    FakePlatform fake;
    sd_stack *stack = sd_stack_new(100);
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->capacity, 32u);
    EXPECT_EQ(sd_stack_pop(stack), nullptr);
    EXPECT_EQ(sd_stack_peek(stack), nullptr);
    static int items[100];
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(sd_stack_push(stack, &items[i]), 0) << i;
    EXPECT_EQ(stack->capacity, 100u); // 32, 64, then the maximum
    EXPECT_EQ(sd_stack_push(stack, &items[0]), -1);
    EXPECT_EQ(sd_stack_peek(stack), &items[99]);
    // Popping returns the very pointers pushed, last in first out, even though the array may
    // shrink on the way down.
    for (int i = 99; i >= 0; --i)
        EXPECT_EQ(sd_stack_pop(stack), &items[i]);
    sd_stack_delete(stack, nullptr);

    // A maximum of 0 stands for the largest signed 32-bit value. Growth then doubles freely: 32,
    // 64, 128 for 100 items.
    stack = sd_stack_new(0);
    EXPECT_EQ(stack->max, 2147483647u);
    for (int i = 0; i < 100; ++i)
        sd_stack_push(stack, &items[i]);
    EXPECT_EQ(stack->capacity, 128u);
    // The last pop of this loop starts from 32 items, exactly a quarter of 128, and does not
    // shrink the array: the comparison is strict and uses the count before removal.
    while (stack->count >= 32)
        sd_stack_pop(stack);
    EXPECT_EQ(stack->capacity, 128u);
    sd_stack_pop(stack); // 31 before removal: below a quarter of 128
    EXPECT_EQ(stack->capacity, 64u);

    fake.allocationsUntilFailure = 0; // a refused shrink keeps the larger array
    // By the same rule the next shrink, from 64 places, falls due with 15 items left. The pop must
    // remove its item even when that shrink is refused, or this loop would not end.
    while (stack->count > 0)
        sd_stack_pop(stack);
    EXPECT_EQ(sd_stack_push(nullptr, nullptr), -1);
    EXPECT_EQ(sd_stack_pop(nullptr), nullptr);
    sd_stack_delete(stack, nullptr);
    sd_stack_delete(nullptr, nullptr);
}

// The delete callback receives the item and nothing else, so the order is recorded in a file-wide
// vector that the test clears first.
std::vector<int> deleted;
void recordDeleted(void *item) { deleted.push_back(*static_cast<int *>(item)); }

TEST(Stack, DeleteHandsRemainingItemsTopDown)
{
    FakePlatform fake;
    static int items[3] = {1, 2, 3};
    sd_stack *stack = sd_stack_new(0);
    for (int &item : items)
        sd_stack_push(stack, &item);
    deleted.clear();
    sd_stack_delete(stack, recordDeleted);
    EXPECT_EQ(deleted, (std::vector<int>{3, 2, 1}));

    stack = sd_stack_new(0);
    // 32 pushes fill the initial capacity exactly, so the next push is the first that has to
    // allocate. The same pointer may be pushed repeatedly.
    for (int i = 0; i < 32; ++i)
        sd_stack_push(stack, &items[0]);
    fake.allocationsUntilFailure = 0; // cannot grow
    EXPECT_EQ(sd_stack_push(stack, &items[0]), -1);
    // A refused push leaves the items already held as they were.
    EXPECT_EQ(stack->count, 32u);
    sd_stack_delete(stack, nullptr);
}

} // namespace
