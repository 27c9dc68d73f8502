// Where the locks between processes on a trace file lie on Windows: byte
// ranges of the file itself, taken by the platform layer and held by the
// tests as another process would.
#pragma once

#include "platform/win32.h"

// The locked bytes lie far past any data (at 1 TiB, which no trace file
// reaches), so that neither lock ever stands in the way of a write or a read
// of the file's contents: one byte for the rotation, one for each write where
// appends race. (Wine takes ranges near the largest offsets for one another.)
constexpr DWORD kLockOffsetHigh = 0x100;
constexpr DWORD kRotationLockOffset = 0;
constexpr DWORD kWriteLockOffset = 2;
