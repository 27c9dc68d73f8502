// Loading the library by path and reading the configuration through its exports.
#include "tools/client.h"
#include "tools/messages.h"

#include "tools/location.h"

#include <algorithm>
#include <cstring>

#include "platform/host/libraries.h"

namespace {

// Adds a note when two answers that must agree do not.
void expectEqual(ConfigurationSnapshot &snapshot, long first, long second, const char *what)
{
    // Both values are compared as long, so a byte size and a computed product can be checked
    // alike. A mismatch is only noted: the code of the run stays as it was and the reading goes
    // on.
    if (first != second) {
        snapshot.inconsistencies.push_back(
            say("{1}: {2} and {3}", {tr(what), std::to_string(first), std::to_string(second)}));
    }
}

// Records `code` as the run's failure when it is the first one.
bool succeeded(ConfigurationSnapshot &snapshot, uint16_t code, const char *call)
{
    // The name is compared by its text. A table's export is called twice, for its size and then
    // for its records, and the second code replaces the first in place, so the list keeps the
    // order of first calls.
    const auto known = std::find_if(snapshot.codes.begin(), snapshot.codes.end(),
                                    [call](const auto &entry) { return entry.first == call; });
    if (known != snapshot.codes.end())
        known->second = code;
    else
        snapshot.codes.emplace_back(call, code);
    if (code == 0)
        return true;
    // Only the first failure is kept in `code` and `failedCall`; a later one changes nothing but
    // its own entry in `codes`.
    if (snapshot.code == 0) {
        snapshot.code = code;
        snapshot.failedCall = call;
    }
    return false;
}

// Each step needs the one before it, so the first refused call ends the reading and the tables
// after it stay empty.
void readResources(const TuxanExports &calls, ConfigurationSnapshot &snapshot)
{
    uint16_t count = 0;
    if (!succeeded(snapshot, calls.LitNombreResources(&count), "LitNombreResources"))
        return;

    // A first call with size 0 tells the size of the table.
    ResourceRecord probe{};
    // `size` goes in as the capacity and comes back as the bytes needed. The probe gives the call
    // a real address while nothing is asked for.
    uint16_t size = 0;
    if (!succeeded(snapshot, calls.LitTableResources(&probe, &size), "LitTableResources"))
        return;
    // Three records of 102 bytes must give a size of 306.
    expectEqual(snapshot, size, static_cast<long>(count) * sizeof(ResourceRecord),
                N_("LitTableResources size and LitNombreResources x 102"));
    // The size the table's own export gave decides the allocation, not the count: 306 bytes make 3
    // records, and a remainder short of a whole record is dropped.
    const size_t records = size / sizeof(ResourceRecord);
    snapshot.resources.assign(records, ResourceRecord{});
    if (records > 0) {
        // The cast loses nothing, since the product is at most `size`, itself a 16-bit value.
        uint16_t capacity = static_cast<uint16_t>(records * sizeof(ResourceRecord));
        if (!succeeded(snapshot, calls.LitTableResources(snapshot.resources.data(), &capacity), "LitTableResources")) {
            return;
        }
    }

    uint16_t compactCount = 0;
    if (!succeeded(snapshot, calls.DonneNombreRessources(&compactCount), "DonneNombreRessources"))
        return;
    expectEqual(snapshot, compactCount, count, N_("DonneNombreRessources and LitNombreResources"));
    snapshot.compactResources.assign(compactCount, CompactResourceRecord{});
    CompactResourceRecord unused{};
    // Here the capacity counts records, where LitTableResources counts bytes.
    uint16_t capacity = compactCount;
    // data() of an empty vector may be null, so an empty table passes the address of a spare
    // record with capacity 0.
    CompactResourceRecord *array = compactCount > 0 ? snapshot.compactResources.data() : &unused;
    if (!succeeded(snapshot, calls.DonneTableRessources(array, &capacity), "DonneTableRessources"))
        return;
    expectEqual(snapshot, capacity, compactCount, N_("DonneTableRessources count and DonneNombreRessources"));
}

// Same two steps as for the resources, in bytes: 2 protocols of 262 bytes make a size of 524.
void readProtocols(const TuxanExports &calls, ConfigurationSnapshot &snapshot)
{
    uint16_t count = 0;
    if (!succeeded(snapshot, calls.LitNombreProtocoles(&count), "LitNombreProtocoles"))
        return;
    ProtocolRecord probe{};
    uint16_t size = 0;
    if (!succeeded(snapshot, calls.LitTableProtocoles(&probe, &size), "LitTableProtocoles"))
        return;
    expectEqual(snapshot, size, static_cast<long>(count) * sizeof(ProtocolRecord),
                N_("LitTableProtocoles size and LitNombreProtocoles x 262"));
    const size_t records = size / sizeof(ProtocolRecord);
    snapshot.protocols.assign(records, ProtocolRecord{});
    if (records > 0) {
        uint16_t capacity = static_cast<uint16_t>(records * sizeof(ProtocolRecord));
        // The result needs no test because nothing follows; a failure is still recorded in the
        // snapshot, and the records stay at the length set above.
        succeeded(snapshot, calls.LitTableProtocoles(snapshot.protocols.data(), &capacity), "LitTableProtocoles");
    }
}

} // namespace

std::unique_ptr<TuxanLibrary> TuxanLibrary::open(const std::string &path, std::string &error)
{
    // Loaded as a module loads it: by its path in the ANSI code page.
    std::string libraryPath;
    if (const std::optional<std::string> problem = libraryPathProblem(path, libraryPath)) {
        error = *problem;
        return nullptr;
    }
    void *library = platform_library_open(libraryPath.c_str());
    if (library == nullptr) {
        error = platform_library_error();
        return nullptr;
    }
    // The handle gets its owner before the exports are bound, so the early return below closes the
    // library through the destructor.
    std::unique_ptr<TuxanLibrary> result(new TuxanLibrary());
    result->library = library;
    const int missing = tuxan_bind_exports(
        result->calls, [library](const char *name) { return platform_library_symbol(library, name); },
        [&error](const char *name) {
            // Only the first missing export is named. `error` must come in empty, or its old text
            // stays.
            if (error.empty())
                error = say("it has no export {1}: is it TUXANW64?", {name});
        });
    if (missing != 0)
        return nullptr;
    return result;
}

// The bound exports point into the library, so none may be called once this object is gone.
TuxanLibrary::~TuxanLibrary()
{
    if (library != nullptr)
        platform_library_close(library);
}

ConfigurationSnapshot readConfiguration(const TuxanExports &calls)
{
    ConfigurationSnapshot snapshot;
    // The result is kept rather than acted on at once, because the version is still to be asked.
    const bool loaded = succeeded(
        snapshot, calls.LitConfigSection(&snapshot.channelCount, &snapshot.pipeRetryCount, &snapshot.pipeRetryDelay),
        "LitConfigSection");

    // The version comes even when the load fails; the buffer gets no terminator.
    char digits[4] = {};
    const uint16_t versionCode = calls.Bri_LireVersion(digits);
    // The four characters are split by two: "0326" becomes "03.26". The lengths are given because
    // no terminator follows them.
    snapshot.version = std::string(digits, 2) + "." + std::string(digits + 2, 2);
    if (!loaded) {
        // The failed load already holds `code`, so the version's code is only listed.
        snapshot.codes.emplace_back("Bri_LireVersion", versionCode);
        return snapshot;
    }
    // A failure here is recorded but does not stop the tables from being read.
    succeeded(snapshot, versionCode, "Bri_LireVersion");

    char directory[260] = {};
    if (succeeded(snapshot, calls.LitCheminExe(directory), "LitCheminExe")) {
        // The last byte is forced to zero so that a path filling the buffer cannot be read past
        // its end.
        directory[sizeof directory - 1] = '\0';
        snapshot.executablesDirectory = directory;
    }
    // The two readings are independent: a refusal in the resources does not keep the protocols
    // from being read.
    readResources(calls, snapshot);
    readProtocols(calls, snapshot);
    return snapshot;
}
