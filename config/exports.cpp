// The nine exported reading functions, and the identification strings kept
// in the library's data.
#include <string.h>

#include "config/calllock.h"
#include "config/initbri.h"
#include "config/tables.h"
#include "config/tuxanw64.h"
#include "logging/inc/priority.h"
#include "trace/trace.h"

namespace {

// Hands the configuration out to C callers by copying counts, tables and settings from g_config
// into their memory. A call gets its data by running usInitialiser, which reads brelo.ini anew and
// leaves its code in g_config.lastReturnCode; the copy follows under the same CallLock, so another
// thread's export cannot reload the state midway. When the load fails, the outputs keep what the
// caller had in them, except the version digits, which do not come from the file. The Lit table
// functions measure in bytes, DonneTableRessources in records.
constexpr char kVersion[] = TUXANW64_VERSION_STRING;
constexpr uint16_t kOk = TUXAN_OK;

// The version text is the major and minor numbers, two digits each.
static_assert(sizeof kVersion == 6 && kVersion[2] == '.');
// Ties the text to the numeric macros at compile time, so that one cannot be changed without the
// other: a text starting with "07" gives 0 * 10 + 7 = 7.
static_assert((kVersion[0] - '0') * 10 + (kVersion[1] - '0') == TUXANW64_VERSION_MAJOR);
static_assert((kVersion[3] - '0') * 10 + (kVersion[4] - '0') == TUXANW64_VERSION_MINOR);

} // namespace

// The build date as "Mmm dd yyyy hh:mm:ss": given by the build (from
// SOURCE_DATE_EPOCH, so that two builds of one commit are identical), else the
// compiler's.
#ifndef TUXAN_BUILD_DATE
#define TUXAN_BUILD_DATE __DATE__ " " __TIME__
#endif

// Read by no code; found in the binary by whoever inspects it.
[[gnu::used]] extern const char g_idProductName[] = "##[ProductName TUXANW64";
// A const array at namespace scope has internal linkage in C++ unless declared extern, and
// gnu::used makes the compiler emit it although nothing refers to it.
[[gnu::used]] extern const char g_idComments[] =
    "##[Comments    Gestion de la Configuration BRELO WIN 64 (RELEASE) " TUXAN_BUILD_DATE;
[[gnu::used]] extern const char g_idProductVersion[] = "##[ProductVersion  " TUXANW64_VERSION_STRING;

namespace {

// The nine lines written before each record is handed out; when they cannot
// be written a whole table goes without a single call.
void traceResource(int i, const ResourceRecord &record)
{
    if (!traceWouldWrite(LOG4C_PRIORITY_DEBUG))
        return;
    traceDebug("RESSOURCE %i", i);
    traceDebug("Nom d alias = %s", record.name);
    traceDebug("Nom de ressource = %s", record.resourceName);
    traceDebug("PAD = %i", record.pad);
    traceDebug("LAD = %i", record.lad);
    traceDebug("Index canal = %i", channelIndexValue(record.channelIndex, sizeof record.channelIndex));
    traceDebug("Type canal = %d", record.channelType);
    traceDebug("Type connexion = %i", record.connectionType);
    traceDebug("Protocole = %i", record.protocol);
}

} // namespace

// Each export holds the call lock from its entry line to its return (see
// config/calllock.h).
extern "C" {

// *count is written only after a successful load, so the return code has to be checked before the
// count is used.
uint16_t LitNombreResources(uint16_t *count) noexcept
{
    CallLock lock;
    traceEntry(LOG4C_PRIORITY_INFO, "[LitNombreResources]");
    if (usInitialiser() == kOk) {
        *count = g_config.resourceCount;
        traceInfo("Nombre de ressource = %d", g_config.resourceCount);
    }
    traceExit(LOG4C_PRIORITY_INFO, "[LitNombreResources code retour : 0x%hx]", g_config.lastReturnCode);
    return g_config.lastReturnCode;
}

// On entry *size is the capacity of the buffer in bytes; after a successful load it is the size of
// the whole table, even when fewer records were copied.
uint16_t LitTableResources(void *buffer, uint16_t *size) noexcept
{
    CallLock lock;
    traceEntry(LOG4C_PRIORITY_INFO, "[LitTableResources]");
    if (usInitialiser() == kOk) {
        const size_t declared = *size;
        *size = static_cast<uint16_t>(g_config.resourceCount * sizeof(ResourceRecord));
        // Only a capacity above that of the full table is refused; a small one just limits the
        // copy. By now *size already holds the bytes in use, and the early return leaves
        // lastReturnCode at the load's own code.
        if (declared > TUXAN_RESOURCE_TABLE_BYTES) {
            traceExit(LOG4C_PRIORITY_INFO, "[LitTableResources code retour : ERR_BAD_SIZE]");
            return ERR_BAD_SIZE;
        }
        auto *out = static_cast<unsigned char *>(buffer);
        // Copies whole records only: with three records loaded and room for two and a half,
        // records 0 and 1 are copied, record 2 fails the test, and *size still reports three.
        for (size_t i = 0; i < g_config.resourceCount && (i + 1) * sizeof(ResourceRecord) <= declared; ++i) {
            traceResource(static_cast<int>(i), g_config.resourceTable[i]);
            memcpy(out + i * sizeof(ResourceRecord), &g_config.resourceTable[i], sizeof(ResourceRecord));
        }
    }
    traceExit(LOG4C_PRIORITY_INFO, "[LitTableResources code retour : 0x%hx]", g_config.lastReturnCode);
    return g_config.lastReturnCode;
}

uint16_t LitCheminExe(char *directory) noexcept
{
    CallLock lock;
    traceEntry(LOG4C_PRIORITY_INFO, "[LitCheminExe]");
    if (usInitialiser() == kOk) {
        // The directory holds at most 254 characters: the caller's 255 bytes suffice.
        size_t length = strnlen(g_config.executablesDirectory, 254);
        // The walk does not refuse an absent DirEXE, so a successful call can yield an empty
        // string: length is then 0 and only the terminator is written.
        memcpy(directory, g_config.executablesDirectory, length);
        directory[length] = '\0';
        traceDebug("Chemin exe = %s", directory);
    }
    traceExit(LOG4C_PRIORITY_INFO, "[LitCheminExe code retour : 0x%hx]", g_config.lastReturnCode);
    return g_config.lastReturnCode;
}

// Channels that share a protocol number count once, because the walk registers a number only the
// first time it meets it.
uint16_t LitNombreProtocoles(uint16_t *count) noexcept
{
    CallLock lock;
    traceEntry(LOG4C_PRIORITY_INFO, "[LitNombreProtocoles]");
    if (usInitialiser() == kOk) {
        *count = g_config.protocolCount;
        traceDebug("Nombre de protocole = %d", g_config.protocolCount);
    }
    traceExit(LOG4C_PRIORITY_INFO, "[LitNombreProtocoles code retour : 0x%hx]", g_config.lastReturnCode);
    return g_config.lastReturnCode;
}

// Follows the same size convention as LitTableResources: capacity in bytes on entry, bytes of the
// whole table on return, and as many whole records as fit.
uint16_t LitTableProtocoles(void *buffer, uint16_t *size) noexcept
{
    CallLock lock;
    traceEntry(LOG4C_PRIORITY_INFO, "[LitTableProtocoles]");
    if (usInitialiser() == kOk) {
        const size_t declared = *size;
        *size = static_cast<uint16_t>(g_config.protocolCount * sizeof(ProtocolRecord));
        if (declared > TUXAN_PROTOCOL_TABLE_BYTES) {
            traceExit(LOG4C_PRIORITY_INFO, "[LitTableProtocoles code retour : ERR_BAD_SIZE]");
            // Kept in the shared state so that the common exit below traces and returns it; the
            // next load overwrites it.
            g_config.lastReturnCode = ERR_BAD_SIZE;
        } else {
            auto *out = static_cast<unsigned char *>(buffer);
            for (size_t i = 0; i < g_config.protocolCount && (i + 1) * sizeof(ProtocolRecord) <= declared; ++i) {
                const ProtocolRecord &record = g_config.protocolTable[i];
                // One test per record spares three trace calls when DEBUG output is off; the copy
                // below happens either way.
                if (traceWouldWrite(LOG4C_PRIORITY_DEBUG)) {
                    traceDebug("PROTOCOLE %i", static_cast<int>(i));
                    traceDebug("protocole numero = %i", record.number);
                    traceDebug("Fichier protocole = %s", record.library);
                }
                memcpy(out + i * sizeof(ProtocolRecord), &record, sizeof(ProtocolRecord));
            }
        }
    }
    traceExit(LOG4C_PRIORITY_INFO, "[LitTableProtocoles code retour : 0x%hx]", g_config.lastReturnCode);
    return g_config.lastReturnCode;
}

uint16_t Bri_LireVersion(char *version) noexcept
{
    CallLock lock;
    traceEntry(LOG4C_PRIORITY_INFO, "[Bri_LireVersion]");
    // The version needs nothing from the file, but the load sets the code this function returns:
    // the digits are filled in even when brelo.ini is refused, and the result then tells of that
    // refusal.
    usInitialiser();
    if (!version) {
        traceExit(LOG4C_PRIORITY_INFO, "[Bri_LireVersion code retour : G_ERRPARAM]");
        return G_ERRPARAM;
    }
    // The digits of the version without the dot, each kept to its low 6 bits.
    constexpr size_t kDigitPositions[4] = {0, 1, 3, 4};
    // ASCII digits pass through the mask unchanged, '7' being 0x37 and 0x37 & 0x3F still 0x37.
    // Exactly four bytes are written and no terminator, which is why the trace below prints them
    // one by one with %c.
    for (size_t i = 0; i < 4; ++i)
        version[i] = static_cast<char>(kVersion[kDigitPositions[i]] & 0x3F);
    traceDebug("Version du Brelo Info = %c%c%c%c", version[0], version[1], version[2], version[3]);
    traceExit(LOG4C_PRIORITY_INFO, "[Bri_LireVersion code retour : 0x%hx]", g_config.lastReturnCode);
    return g_config.lastReturnCode;
}

uint16_t DonneNombreRessources(uint16_t *count) noexcept
{
    CallLock lock;
    traceEntry(LOG4C_PRIORITY_INFO, "[DonneNombreRessources]");
    // Checked before anything is loaded, so a null pointer leaves the configuration state and its
    // last return code as they were.
    if (!count) {
        traceExit(LOG4C_PRIORITY_INFO, "[DonneNombreRessources code retour : G_ERRPARAM]");
        return G_ERRPARAM;
    }
    // The inner export takes the call lock a second time on this thread, which works only because
    // the lock is recursive. It also does the load and traces its own entry and exit.
    uint16_t code = LitNombreResources(count);
    traceExit(LOG4C_PRIORITY_INFO, "[DonneNombreRessources code retour : 0x%hx]", code);
    return code;
}

// On entry *count is the number of records the array can hold; on success it becomes the number
// loaded, which may be larger.
uint16_t DonneTableRessources(CompactResourceRecord *records, uint16_t *count) noexcept
{
    CallLock lock;
    traceEntry(LOG4C_PRIORITY_INFO, "[DonneTableRessources]");
    if (!records || !count) {
        traceExit(LOG4C_PRIORITY_INFO, "[DonneTableRessources code retour : G_ERRPARAM]");
        return G_ERRPARAM;
    }
    if (usInitialiser() == kOk) {
        uint16_t total = 0;
        // This call loads the file once more, so the total and the records copied below both come
        // from this second load, not from the one just above. If it fails, *count is left
        // untouched.
        if (uint16_t code = LitNombreResources(&total); code != kOk) {
            traceExit(LOG4C_PRIORITY_INFO, "[DonneTableRessources code retour : 0x%hx]", code);
            return code;
        }
        // With room for 10 records and 25 loaded, 10 are filled and *count returns 25, which tells
        // the caller that the table was cut.
        const uint16_t filled = total < *count ? total : *count;
        for (uint16_t i = 0; i < filled; ++i) {
            traceResource(i, g_config.resourceTable[i]);
            records[i] = compactResource(g_config.resourceTable[i]);
        }
        *count = total;
    }
    traceExit(LOG4C_PRIORITY_INFO, "[DonneTableRessources code retour : 0x%hx]", g_config.lastReturnCode);
    return g_config.lastReturnCode;
}

// The three outputs are written together or not at all. For keys absent from the CONFIG section
// the walk supplies 5 retries and a delay of 10, whereas an absent channel count makes the load
// fail.
uint16_t LitConfigSection(int32_t *channelCount, int32_t *pipeRetryCount, int32_t *pipeRetryDelay) noexcept
{
    CallLock lock;
    traceEntry(LOG4C_PRIORITY_INFO, "[LitConfigSection]");
    if (usInitialiser() == kOk) {
        *channelCount = g_config.channelCount;
        traceInfo("Nombre de canaux = %d", g_config.channelCount);
        *pipeRetryCount = g_config.pipeRetryCount;
        traceInfo("Nombre de retry pour la d\xE9tection du namedPipe = %d", g_config.pipeRetryCount);
        *pipeRetryDelay = g_config.pipeRetryDelay;
        // The literal is split after \xE9 because a hexadecimal escape takes in every hex digit
        // that follows: joined, the "e" of the next piece would become part of the escape.
        traceInfo("Dur\xE9"
                  "e de la tempo de retry pour la d\xE9tection du namedPipe = %d",
                  g_config.pipeRetryDelay);
    }
    traceExit(LOG4C_PRIORITY_INFO, "[LitConfigSection code retour : 0x%hx]", g_config.lastReturnCode);
    return g_config.lastReturnCode;
}

} // extern "C"
