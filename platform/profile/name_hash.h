// The hash of names for the open-addressed indexes of the profile rules'
// units (the kept copy's sections, the tool's keys), for those units only.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string_view>

// A hash of the name with ASCII case folded, a word at a time: bit 5 of every
// byte is set, which folds letters (and a few other pairs, told apart by the
// comparison that follows).
inline uint64_t profile_name_hash(std::string_view name)
{
    constexpr uint64_t kFold = 0x2020202020202020ull;
    uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        uint64_t word;
        memcpy(&word, name.data() + i, 8);
        h = (h ^ (word | kFold)) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (i < name.size()) {
        uint64_t word = 0;
        memcpy(&word, name.data() + i, name.size() - i);
        h = (h ^ (word | kFold)) * 0xFF51AFD7ED558CCDull;
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 32);
}

// The first slot of a hash among `slots`, which need not be a power of two
// (an index takes as many as it can afford or needs).
inline size_t profile_first_slot(uint64_t hash, size_t slots)
{
    return static_cast<size_t>((static_cast<unsigned __int128>(hash) * slots) >> 64);
}
