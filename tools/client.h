// The library as a calling module sees it: loaded by path, the nine exports
// found by name, and the whole configuration read through them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "config/tuxanw64_exports.h"

class TuxanLibrary {
public:
    // The library at `path` with its nine exports; null, with the reason in
    // `error`, when it cannot be loaded or lacks an export.
    static std::unique_ptr<TuxanLibrary> open(const std::string &path, std::string &error);
    ~TuxanLibrary();
    TuxanLibrary(const TuxanLibrary &) = delete;
    TuxanLibrary &operator=(const TuxanLibrary &) = delete;

    const TuxanExports &exports() const { return calls; }

private:
    TuxanLibrary() = default;
    void *library = nullptr;
    TuxanExports calls{};
};

// Everything the exports answer, in one pass over them.
struct ConfigurationSnapshot {
    uint16_t code = 0;      // the first code other than 0, or 0
    std::string failedCall; // the export that returned it
    // The code of every export called, in the order first called (a table's
    // export: its last call).
    std::vector<std::pair<std::string, uint16_t>> codes;
    std::string version;    // "03.26", from Bri_LireVersion
    int32_t channelCount = 0;
    int32_t pipeRetryCount = 0;
    int32_t pipeRetryDelay = 0;
    std::string executablesDirectory;
    std::vector<ResourceRecord> resources;
    std::vector<ProtocolRecord> protocols;
    std::vector<CompactResourceRecord> compactResources;
    // Answers of two exports that disagree (the file changed during the
    // reading, or the library is at fault).
    std::vector<std::string> inconsistencies;
};

// Calls the nine exports. LitConfigSection comes first, so that the first load
// of the run is the one that fails, if any; the version is asked in every case.
ConfigurationSnapshot readConfiguration(const TuxanExports &calls);

// A text field of a record, up to its terminator or its width.
template <size_t N> std::string fieldText(const char (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != '\0')
        ++length;
    return std::string(field, length);
}
