// The loader: checks that brelo.ini can be opened, then reads it section by
// section into the configuration state, tracing every value read.
#include "config/initbri.h"

#include <string.h>

#include "config/tables.h"
#include "logging/inc/priority.h"
#include "platform/platform.h"
#include "trace/startup.h"
#include "trace/trace.h"

namespace {

constexpr uint16_t kOk = TUXAN_OK;
constexpr size_t kSectionSize = 64;
constexpr size_t kScratchSize = 260;

constexpr const char *kTableSizeMessage =
    "Dimensionnement des tables internes incorrect (chargement de la table des ressources) (%s:%d)";
constexpr const char *kBadNameMessage = "Nom de ressource ou d'alias invalide (%s:%d)";

// A fault found at a check: the code and the line of the check.
#define LOADER_FAIL(code, message)                                                                   \
    do {                                                                                             \
        traceError(message, __FILE__, __LINE__);                                                     \
        return (code);                                                                               \
    } while (0)

int32_t readInteger(const char *section, const char *key, int defaultValue)
{
    return static_cast<int32_t>(platform().GetPrivateProfileIntA(section, key, defaultValue, g_config.configPath));
}

// Reads a text into `size` bytes: at most size - 1 characters, terminated.
void readText(const char *section, const char *key, char *buffer, size_t size)
{
    memset(buffer, 0, size);
    platform().GetPrivateProfileStringA(section, key, "", buffer, static_cast<DWORD>(size), g_config.configPath);
    buffer[size - 1] = '\0';
}

bool isValidName(const char *name, size_t size) { return name[0] != '\0' && strnlen(name, size) <= 8; }

// The profile reader answers from one snapshot of the file for a whole load.
struct ProfileSession {
    explicit ProfileSession(const char *path) { platform().profileSessionBegin(path); }
    ~ProfileSession() { platform().profileSessionEnd(); }
    ProfileSession(const ProfileSession &) = delete;
    ProfileSession &operator=(const ProfileSession &) = delete;
};

struct Channel {
    int number;
    uint8_t type;
    char index[3];
    uint16_t protocol;
    uint16_t connectionType;
};

uint16_t loadLad(const Channel &channel, int pad, int padOrdinal, int ladOrdinal)
{
    char section[kSectionSize];
    platform_snprintf(section, sizeof section, "Canal%d.PAD%d.LAD%d", channel.number, padOrdinal, ladOrdinal);
    traceDebug("Lecture du %s", section);

    int32_t lad = readInteger(section, "LAD", 256);
    if (lad > 255 || lad < 0)
        LOADER_FAIL(0x8010, "Numero de LAD invalide (%s:%d)");
    traceDebug("Numero de LAD = %d", lad);

    char name[10];
    readText(section, "NomLAD", name, sizeof name);
    if (!isValidName(name, sizeof name))
        LOADER_FAIL(0x8011, kBadNameMessage);
    traceDebug("Nom de ressource = %s", name);

    int32_t aliasCount = readInteger(section, "NbAlias", 0);
    if (aliasCount > 255 || aliasCount < 0)
        LOADER_FAIL(0x8003, kTableSizeMessage);
    traceDebug("Nombre d alias = %d", aliasCount);

    ResourceRecord record;
    memset(&record, 0, sizeof record);
    copyText(record.name, sizeof record.name, name);
    copyText(record.resourceName, sizeof record.resourceName, name);
    record.lad = static_cast<uint16_t>(lad);
    record.pad = static_cast<uint16_t>(pad);
    copyText(record.channelIndex, sizeof record.channelIndex, channel.index);
    record.channelType = channel.type;
    record.connectionType = channel.connectionType;
    record.protocol = channel.protocol;
    appendResource(record);

    // One resource name, one LAD number; this fault has no line of its own.
    for (uint16_t i = 0; i < g_config.resourceCount; ++i) {
        const ResourceRecord &known = g_config.resourceTable[i];
        if (strncmp(known.resourceName, name, sizeof known.resourceName) == 0 && known.lad != lad)
            return 0x8011;
    }

    for (int32_t m = 1; m <= aliasCount; ++m) {
        char key[16];
        platform_snprintf(key, sizeof key, "NomAlias%d", m);
        char alias[10];
        readText(section, key, alias, sizeof alias);
        if (!isValidName(alias, sizeof alias))
            LOADER_FAIL(0x8011, kBadNameMessage);
        traceDebug("Nom d alias = %s", alias);
        copyText(record.name, sizeof record.name, alias);
        appendResource(record);
    }
    return kOk;
}

uint16_t loadPad(const Channel &channel, int padOrdinal)
{
    char section[kSectionSize];
    platform_snprintf(section, sizeof section, "Canal%d.PAD%d", channel.number, padOrdinal);
    traceDebug("Lecture du %s", section);

    int32_t pad = readInteger(section, "PAD", 256);
    if (pad > 255 || pad < 0)
        LOADER_FAIL(0x800F, "Numero de PAD invalide (%s:%d)");
    traceDebug("Numero de PAD = %d", pad);

    int32_t ladCount = readInteger(section, "NbLAD", 256);
    if (ladCount > 255 || ladCount < 1)
        LOADER_FAIL(0x8003, kTableSizeMessage);
    traceDebug("Nombre de LAD = %d", ladCount);

    for (int32_t k = 1; k <= ladCount; ++k)
        if (uint16_t code = loadLad(channel, pad, padOrdinal, k); code != kOk)
            return code;
    return kOk;
}

uint16_t loadChannel(int number)
{
    char section[kSectionSize];
    platform_snprintf(section, sizeof section, "Canal%d", number);
    traceDebug("Lecture du %s", section);

    Channel channel{};
    channel.number = number;
    channel.type = static_cast<uint8_t>(readInteger(section, "Tcanal", 0));
    readText(section, "Index", channel.index, sizeof channel.index);
    channel.protocol = static_cast<uint16_t>(readInteger(section, "Protocole", 65535));

    if (channel.protocol == 0xFFFF)
        LOADER_FAIL(0x8004, "Fichier de configuration errone : il manque la rubrique PROTOCOLE (%s:%d)");
    traceDebug("Protocol = %d", channel.protocol);

    if (channel.index[0] == '\0' || channel.type == 0)
        LOADER_FAIL(0x8007,
                    "Fichier de configuration errone : La rubrique INDEX ou TCANAL est absente ou erronee (%s:%d)");
    traceDebug("Type de canal = %d", channel.type);
    traceDebug("Index du canal = %s", channel.index);

    channel.connectionType = static_cast<uint16_t>(readInteger(section, "Tconnexion", 0));
    traceDebug("Type de connexion = %d", channel.connectionType);

    int32_t padCount = readInteger(section, "NbPAD", 256);
    if (padCount > 255 || padCount < 1)
        LOADER_FAIL(0x8003, kTableSizeMessage);
    traceDebug("Nombre de PAD = %d", padCount);

    char protocolSection[kSectionSize];
    platform_snprintf(protocolSection, sizeof protocolSection, "Protocole%d", channel.protocol);
    char library[259];
    readText(protocolSection, "NomLib", library, sizeof library);
    if (library[0] == '\0')
        LOADER_FAIL(0x8006, "Fichier de configuration errone : probleme au chargement de la bibliotheque NOMLIB (%s:%d)");
    traceDebug("Nom de la lib protocol = %s", library);

    if (findProtocol(channel.protocol) < 0)
        appendProtocol(channel.protocol, library);

    for (int32_t j = 1; j <= padCount; ++j)
        if (uint16_t code = loadPad(channel, j); code != kOk)
            return code;
    return kOk;
}

// Steps 6 to 10 of a load, once the file is known to open.
uint16_t loadFile()
{
    ProfileSession session(g_config.configPath);

    memset(g_config.executablesDirectory, 0, sizeof g_config.executablesDirectory);
    readText("DIR", "DirEXE", g_config.executablesDirectory, 255);

    traceDebug("Recuperation du nombre de canaux");
    g_config.channelCount = readInteger("CONFIG", "NbCanaux", 65535);
    traceDebug("Nombre de canaux = %d", g_config.channelCount);
    if (g_config.channelCount == 65535 || g_config.channelCount == 0)
        LOADER_FAIL(0x800D, "Fichier de configuration errone : il manque la rubrique NBCANAUX (%s:%d)");
    if (g_config.channelCount > 255 || g_config.channelCount < 0)
        LOADER_FAIL(0x8003, kTableSizeMessage);

    traceDebug("Recuperation du nombre de retry namedPipe");
    g_config.pipeRetryCount = readInteger("CONFIG", "NbRetryNP", 5);
    traceDebug("Nombre de retry namedPipe = %d", g_config.pipeRetryCount);
    traceDebug("Recuperation de la tempo de retry namedPipe");
    g_config.pipeRetryDelay = readInteger("CONFIG", "TempoRetryNP", 10);
    traceDebug("Nombre de la tempo de retry namedPipe = %d", g_config.pipeRetryDelay);

    for (int32_t i = 1; i <= g_config.channelCount; ++i)
        if (uint16_t code = loadChannel(i); code != kOk)
            return code;
    return kOk;
}

// Releases its block through the platform on every path.
struct ScratchBuffer {
    char *text = static_cast<char *>(platform().malloc(kScratchSize));
    ~ScratchBuffer()
    {
        if (text)
            platform().free(text);
    }
};

} // namespace

uint16_t usInitNomFichiers(void)
{
    traceEntry(LOG4C_PRIORITY_DEBUG, "[usInitNomFichiers]");
    traceDebug("Allocation des buffers pcBuffer et pcNomFichier");

    uint16_t code = kOk;
    {
        ScratchBuffer pcBuffer;
        if (!pcBuffer.text) {
            traceError("Allocation memoire pcBuffer incorrecte (%s:%d)", __FILE__, __LINE__);
            code = TUXAN_ERR_ALLOC;
        }
        ScratchBuffer pcNomFichier;
        if (!pcNomFichier.text) {
            traceError("Allocation memoire pcNomFichier incorrecte (%s:%d)", __FILE__, __LINE__);
            code = TUXAN_ERR_ALLOC;
        }
        if (code == kOk) {
            copyText(pcNomFichier.text, kScratchSize, g_config.configPath);
            traceDebug("Tentative de lecture du fichier brelo.ini situe : %s", pcNomFichier.text);
            // An empty path is one that could not be held whole: never open it.
            FILE *file = pcNomFichier.text[0] ? platform().fopen(pcNomFichier.text, "rb") : nullptr;
            if (file) {
                platform().fclose(file);
                traceDebug("Fichier brelo.ini trouve");
            } else {
                traceError("Fichier brelo.ini absent (%s:%d)", __FILE__, __LINE__);
                code = TUXAN_ERR_NO_FILE;
            }
        }
    }

    traceExit(LOG4C_PRIORITY_DEBUG, "[usInitNomFichiers code retour : 0x%hx]", code);
    return code;
}

uint16_t usInitialiser(void)
{
    traceStartup();
    traceEntry(LOG4C_PRIORITY_DEBUG, "[usInitialiser]");

    uint16_t code = usInitNomFichiers();
    g_config.resourceCount = 0;
    g_config.protocolCount = 0;
    if (code == kOk)
        code = loadFile();

    g_config.lastReturnCode = code;
    traceExit(LOG4C_PRIORITY_DEBUG, "[usInitialiser code retour : 0x%hx]", code);
    return code;
}
