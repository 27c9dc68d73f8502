// The timeline picture of calls: one lane per process and thread, one bar
// per exported call; bars merge into density once they are too many to read.
// Idle stretches are cut short, with a marked break in the time axis; each
// failed call is drawn wide enough to see at any zoom and labelled with its
// code (labels that would overlap are folded into their neighbour's count),
// the rotations of the trace are marked, and a legend names the codes seen.
#pragma once

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "tools/log/pairing.h"

// A stretch of trace time, from `from` to `to`, when no call was under way.
struct IdleStretch {
    long long from, to;
};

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
    struct Failure {
        long long start;
        uint16_t code;
        uint64_t lane;
    };
    // A file of the trace, by the first call begun in it: past the first
    // file read, where a rotation had begun the next one.
    struct FileStart {
        std::string name;
        long long start;
    };
    // The longest stretches between `from` and `to` when no call was under way.
    std::vector<IdleStretch> idleStretches(long long from, long long to) const;
    void widenBuckets();
    void addToBuckets(Lane &lane, long long start, long long end, bool failed);

    std::map<uint64_t, Lane> lanes; // by process and thread
    std::vector<std::string> names;
    std::map<uint16_t, long long> codes; // calls ended, by code
    std::vector<Failure> failures;       // labelled on the picture, the first kMostFailureLabels
    std::vector<FileStart> files;        // in the order they were read
    long long failuresUnlabelled = 0;
    bool keepBars = true;
    long long bucketMs = 1;
    long long firstBucket = 0, lastBucket = -1;
    long long earliest = 0, latest = 0;
    long long placedCalls = 0, unplacedCalls = 0;
};
