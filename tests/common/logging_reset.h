// The logging library as a freshly loaded module has it, between tests.
#pragma once

namespace tuxantest {

// Releases everything the logging library holds through its own unload
// (indentation state, factories and their objects, the loader's records, the
// type registries), and zeroes the process-wide values an unload keeps: the
// options, the rotation values, the entry/exit mark and the current depth.
void resetLogging();

} // namespace tuxantest
