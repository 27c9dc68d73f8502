// Where the locks between processes on a trace file lie: byte ranges of the
// file itself, the same on both builds, so that a Windows build under Wine
// (whose server holds a byte-range lock as a record lock on the same bytes)
// and a Linux build writing one file exclude each other. Taken by the
// platform layer, and held by the tests as another process would.
#pragma once

#include <stdint.h>

// The locked bytes lie far past any data (at 1 TiB, which no trace file
// reaches), so that neither lock ever stands in the way of a write or a read
// of the file's contents: one byte for the rotation, one for each write where
// appends need it. (Wine takes ranges near the largest offsets for one another.)
constexpr uint64_t kRotationLockOffset = uint64_t{0x100} << 32;
constexpr uint64_t kWriteLockOffset = kRotationLockOffset + 2;
