// The timeline picture of calls: one lane per process and thread, one bar
// per exported call; bars merge into density once they are too many to read.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tools/log/pairing.h"

class Timeline {
public:
    // Calls without times (the basic layout) cannot be placed and are counted.
    void add(const Call &call);
    // Writes a self-contained SVG document; false when no call has a time.
    bool write(std::ostream &out) const;

    long long placed() const { return placedCalls; }
    long long unplaced() const { return unplacedCalls; }
    size_t laneCount() const { return lanes.size(); }

private:
    struct Bar {
        long long start;
        long long duration; // -1: unfinished
        uint16_t code;
        bool failed;
        uint32_t name; // index in names
    };
    struct Bucket {
        long long calls = 0;
        long long failed = 0;
        double busyMs = 0;
    };
    struct Lane {
        std::vector<Bar> bars;
        std::map<long long, Bucket> buckets; // by start / bucketMs
    };
    void widenBuckets();
    void addToBuckets(Lane &lane, long long start, long long end, bool failed);

    std::map<uint64_t, Lane> lanes; // by process and thread
    std::vector<std::string> names;
    bool keepBars = true;
    long long bucketMs = 1;
    long long firstBucket = 0, lastBucket = -1;
    long long earliest = 0, latest = 0;
    long long placedCalls = 0, unplacedCalls = 0;
};
