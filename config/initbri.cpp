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
// The default that tells an absent Protocole or NbCanaux from any value read.
constexpr int kAbsentKey = 65535;

constexpr const char *kTableSizeMessage =
    "Dimensionnement des tables internes incorrect (chargement de la table des ressources) (%s:%d)";
constexpr const char *kBadNameMessage = "Nom de ressource ou d'alias invalide (%s:%d)";

// A fault found at a check: the code and the line of the check.
#define LOADER_FAIL(code, message)                                                                                     \
    do {                                                                                                               \
        traceError(message, __FILE__, __LINE__);                                                                       \
        return (code);                                                                                                 \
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

// A section or key name made of a fixed stem and a decimal ordinal: a load
// forms one for every section and alias key it reads, so the stem is written
// once and each ordinal only rewrites the digits after it (a format call for
// each name would cost more than the read it serves). Cut to fit, always
// terminated.
class NumberedName {
public:
    explicit NumberedName(const char *prefix, const char *tag = "")
    {
        for (const char *text = prefix; *text && stem_ + 1 < sizeof text_; ++text)
            text_[stem_++] = *text;
        for (const char *text = tag; *text && stem_ + 1 < sizeof text_; ++text)
            text_[stem_++] = *text;
        text_[stem_] = '\0';
    }
    NumberedName(const NumberedName &) = delete;
    NumberedName &operator=(const NumberedName &) = delete;

    // The stem followed by `number`; valid until the next call.
    const char *with(long number)
    {
        // Ordinals and protocol numbers mostly have one to three digits.
        if (number >= 0 && number < 1000 && stem_ + 3 < sizeof text_) {
            size_t length = stem_;
            if (number >= 100)
                text_[length++] = static_cast<char>('0' + number / 100);
            if (number >= 10)
                text_[length++] = static_cast<char>('0' + number / 10 % 10);
            text_[length++] = static_cast<char>('0' + number % 10);
            text_[length] = '\0';
            return text_;
        }
        char digits[24];
        size_t count = 0;
        unsigned long magnitude =
            number < 0 ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (number < 0)
            digits[count++] = '-';
        size_t length = stem_;
        while (count > 0 && length + 1 < sizeof text_)
            text_[length++] = digits[--count];
        text_[length] = '\0';
        return text_;
    }

private:
    char text_[kSectionSize] = {};
    size_t stem_ = 0;
};

// The length of a name read into `size` bytes when it is valid (1 to 8
// characters), else 0.
size_t validNameLength(const char *name, size_t size)
{
    size_t length = 0;
    while (length < size && length <= 8 && name[length])
        ++length;
    return length <= 8 ? length : 0;
}

// The profile reader answers from one snapshot of the file for a whole load.
struct ProfileSession {
    explicit ProfileSession(const char *path) { platform().profileSessionBegin(path); }
    ~ProfileSession() { platform().profileSessionEnd(); }
    ProfileSession(const ProfileSession &) = delete;
    ProfileSession &operator=(const ProfileSession &) = delete;
};

// The LAD number of each resource name among the counted records, so that
// the one-name-one-LAD check is one look-up rather than a scan of the table
// for every LAD. All counted records of a name carry one LAD number (a second
// one ends the load), so the first one seen stands for them all.
class ResourceLadIndex {
public:
    static constexpr size_t kNameSize = sizeof ResourceRecord{}.resourceName;

    void clear()
    {
        if (++generation_ == 0) {
            memset(slots_, 0, sizeof slots_);
            generation_ = 1;
        }
    }
    // The LAD number known for the resource name `name` (zero-filled to its
    // end). A name not known yet is recorded with `lad` when `counted` (its
    // record made it into the table) and answers `lad`; otherwise it answers
    // -1. One probe serves both.
    int knownLad(const char (&name)[kNameSize], uint16_t lad, bool counted)
    {
        for (size_t i = hash(name);; i = (i + 1) % kSlots) {
            Slot &slot = slots_[i];
            if (slot.generation != generation_) {
                if (!counted)
                    return -1;
                slot.generation = generation_;
                slot.lad = lad;
                memcpy(slot.name, name, sizeof slot.name);
                return lad;
            }
            if (memcmp(slot.name, name, sizeof slot.name) == 0)
                return slot.lad;
        }
    }

private:
    // Twice the counted records at most: a probe always ends at a free slot.
    static constexpr size_t kSlots = 2 * (kResourceCap + 2);
    struct Slot {
        uint32_t generation;
        uint16_t lad;
        char name[kNameSize];
    };
    static size_t hash(const char *name)
    {
        uint32_t h = 2166136261u;
        for (size_t i = 0; i < sizeof Slot{}.name && name[i]; ++i)
            h = (h ^ static_cast<unsigned char>(name[i])) * 16777619u;
        return h % kSlots;
    }
    Slot slots_[kSlots] = {};
    uint32_t generation_ = 1;
};

ResourceLadIndex g_ladIndex;

struct Channel {
    uint8_t type;
    char index[3];
    uint16_t protocol;
    uint16_t connectionType;
};

// Writes a valid name of `length` (1 to 8) characters into a name field,
// zero-filled to its end. Its length is already measured, so no bounded text
// copy needs to measure it again.
template <size_t N> void copyName(char (&field)[N], const char *name, size_t length)
{
    static_assert(N >= 9, "a valid name fits the field with its terminator");
    memset(field, 0, N);
    memcpy(field, name, length < N ? length : N - 1);
}

// `record` holds the channel's and the PAD's fields; the LAD's are added here.
uint16_t loadLad(ResourceRecord &record, const char *section, NumberedName &aliasKey)
{
    traceDebug("Lecture du %s", section);

    int32_t lad = readInteger(section, "LAD", 256);
    if (lad > 255 || lad < 0)
        LOADER_FAIL(TUXAN_ERR_LAD, "Numero de LAD invalide (%s:%d)");
    traceDebug("Numero de LAD = %d", lad);

    char name[10];
    readText(section, "NomLAD", name, sizeof name);
    const size_t nameLength = validNameLength(name, sizeof name);
    if (nameLength == 0)
        LOADER_FAIL(TUXAN_ERR_NAME, kBadNameMessage);
    traceDebug("Nom de ressource = %s", name);

    int32_t aliasCount = readInteger(section, "NbAlias", 0);
    if (aliasCount > 255 || aliasCount < 0)
        LOADER_FAIL(TUXAN_ERR_TABLE_SIZE, kTableSizeMessage);
    traceDebug("Nombre d alias = %d", aliasCount);

    copyName(record.name, name, nameLength);
    copyName(record.resourceName, name, nameLength);
    record.lad = static_cast<uint16_t>(lad);
    const uint16_t countBefore = g_config.resourceCount;
    appendResource(record);

    // One resource name, one LAD number among the counted records; this fault
    // has no line of its own.
    const bool counted = g_config.resourceCount > countBefore;
    if (int known = g_ladIndex.knownLad(record.resourceName, record.lad, counted); known >= 0 && known != lad)
        return TUXAN_ERR_NAME;

    for (int32_t m = 1; m <= aliasCount; ++m) {
        char alias[10];
        readText(section, aliasKey.with(m), alias, sizeof alias);
        const size_t aliasLength = validNameLength(alias, sizeof alias);
        if (aliasLength == 0)
            LOADER_FAIL(TUXAN_ERR_NAME, kBadNameMessage);
        traceDebug("Nom d alias = %s", alias);
        copyName(record.name, alias, aliasLength);
        appendResource(record);
    }
    return kOk;
}

uint16_t loadPad(const Channel &channel, const char *section)
{
    traceDebug("Lecture du %s", section);

    int32_t pad = readInteger(section, "PAD", 256);
    if (pad > 255 || pad < 0)
        LOADER_FAIL(TUXAN_ERR_PAD, "Numero de PAD invalide (%s:%d)");
    traceDebug("Numero de PAD = %d", pad);

    int32_t ladCount = readInteger(section, "NbLAD", 256);
    if (ladCount > 255 || ladCount < 1)
        LOADER_FAIL(TUXAN_ERR_TABLE_SIZE, kTableSizeMessage);
    traceDebug("Nombre de LAD = %d", ladCount);

    // The fields every record of this PAD shares.
    ResourceRecord record;
    memset(&record, 0, sizeof record);
    copyText(record.channelIndex, sizeof record.channelIndex, channel.index);
    record.channelType = channel.type;
    record.connectionType = channel.connectionType;
    record.protocol = channel.protocol;
    record.pad = static_cast<uint16_t>(pad);

    NumberedName ladSections(section, ".LAD");
    NumberedName aliasKey("NomAlias");
    for (int32_t k = 1; k <= ladCount; ++k)
        if (uint16_t code = loadLad(record, ladSections.with(k), aliasKey); code != kOk)
            return code;
    return kOk;
}

uint16_t loadChannel(int number)
{
    NumberedName channelSection("Canal");
    const char *section = channelSection.with(number);
    traceDebug("Lecture du %s", section);

    Channel channel{};
    channel.type = static_cast<uint8_t>(readInteger(section, "Tcanal", 0));
    readText(section, "Index", channel.index, sizeof channel.index);
    channel.protocol = static_cast<uint16_t>(readInteger(section, "Protocole", kAbsentKey));

    if (channel.protocol == kAbsentKey)
        LOADER_FAIL(TUXAN_ERR_NO_PROTOCOL, "Fichier de configuration errone : il manque la rubrique PROTOCOLE (%s:%d)");
    traceDebug("Protocol = %d", channel.protocol);

    if (channel.index[0] == '\0' || channel.type == 0)
        LOADER_FAIL(TUXAN_ERR_INDEX_OR_TYPE,
                    "Fichier de configuration errone : La rubrique INDEX ou TCANAL est absente ou erronee (%s:%d)");
    traceDebug("Type de canal = %d", channel.type);
    traceDebug("Index du canal = %s", channel.index);

    channel.connectionType = static_cast<uint16_t>(readInteger(section, "Tconnexion", 0));
    traceDebug("Type de connexion = %d", channel.connectionType);

    int32_t padCount = readInteger(section, "NbPAD", 256);
    if (padCount > 255 || padCount < 1)
        LOADER_FAIL(TUXAN_ERR_TABLE_SIZE, kTableSizeMessage);
    traceDebug("Nombre de PAD = %d", padCount);

    NumberedName protocolSection("Protocole");
    char library[259];
    readText(protocolSection.with(channel.protocol), "NomLib", library, sizeof library);
    if (library[0] == '\0')
        LOADER_FAIL(TUXAN_ERR_NO_LIBRARY,
                    "Fichier de configuration errone : probleme au chargement de la bibliotheque NOMLIB (%s:%d)");
    traceDebug("Nom de la lib protocol = %s", library);

    if (findProtocol(channel.protocol) < 0)
        appendProtocol(channel.protocol, library);

    NumberedName padSections(section, ".PAD");
    for (int32_t j = 1; j <= padCount; ++j)
        if (uint16_t code = loadPad(channel, padSections.with(j)); code != kOk)
            return code;
    return kOk;
}

// Reads the executables directory, the CONFIG section and every channel with
// its protocol, PADs, LADs and aliases, once the file is known to open.
uint16_t loadFile()
{
    ProfileSession session(g_config.configPath);

    memset(g_config.executablesDirectory, 0, sizeof g_config.executablesDirectory);
    readText("DIR", "DirEXE", g_config.executablesDirectory, 255);

    traceDebug("Recuperation du nombre de canaux");
    g_config.channelCount = readInteger("CONFIG", "NbCanaux", kAbsentKey);
    traceDebug("Nombre de canaux = %d", g_config.channelCount);
    if (g_config.channelCount == kAbsentKey || g_config.channelCount == 0)
        LOADER_FAIL(TUXAN_ERR_NO_CHANNEL_COUNT,
                    "Fichier de configuration errone : il manque la rubrique NBCANAUX (%s:%d)");
    if (g_config.channelCount > 255 || g_config.channelCount < 0)
        LOADER_FAIL(TUXAN_ERR_TABLE_SIZE, kTableSizeMessage);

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
    g_ladIndex.clear();
    if (code == kOk)
        code = loadFile();

    g_config.lastReturnCode = code;
    traceExit(LOG4C_PRIORITY_DEBUG, "[usInitialiser code retour : 0x%hx]", code);
    return code;
}
