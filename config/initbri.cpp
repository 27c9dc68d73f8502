// The loader: checks that brelo.ini can be opened, then walks it section by
// section, reading through the platform's profile functions into the
// configuration state and tracing every value read. The walk is the tool's
// too: its lint replays it over the parsed file.
#include "config/initbri.h"

#include <string.h>

#include <new>

#include "config/tables.h"
#include "logging/inc/priority.h"
#include "platform/platform.h"
#include "support/trust.h"
#include "trace/startup.h"
#include "trace/trace.h"

using namespace brelo;

namespace {

constexpr uint16_t kOk = TUXAN_OK;
constexpr size_t kSectionSize = 64;
constexpr size_t kScratchSize = 260;

// The length of a text read into its buffer. Measured in place, so that the
// compiler knows it fits the buffer and copies a name in a few moves; a word
// at a time, as a load measures two names a LAD.
template <size_t N> size_t textLength(const char (&text)[N])
{
    constexpr uint64_t kLow = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    size_t length = 0;
    for (; length + 8 <= N; length += 8) {
        uint64_t word;
        memcpy(&word, text + length, 8);
        if (const uint64_t zeros = (word - kLow) & ~word & kHigh) {
            // The lowest byte flagged is the first zero (bytes are in memory order).
            if constexpr (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__)
                return length + static_cast<size_t>(__builtin_ctzll(zeros)) / 8;
            else
                break;
        }
    }
    while (length < N && text[length])
        ++length;
    return length;
}

// A refused count, held to what its check accepts, for a reader that goes on.
int32_t heldTo(const BreloCheck &check, int32_t value)
{
    return value < check.lowest ? check.lowest : value > check.highest ? check.highest : value;
}

// Writes a name of `length` characters into a name field, zero-filled to its
// end and cut to fit. Its length is already measured, so no bounded text copy
// needs to measure it again.
template <size_t N> void copyName(char (&field)[N], const char *name, size_t length)
{
    static_assert(N >= 9, "a valid name fits the field with its terminator");
    memset(field, 0, N);
    memcpy(field, name, length < N ? length : N - 1);
}

struct Channel {
    uint8_t type;
    char index[3];
    uint16_t protocol;
    uint16_t connectionType;
};

} // namespace

// ---- The walk ------------------------------------------------------------------

// A section or key name made of a fixed stem and a decimal ordinal: a load
// forms one for every section and alias key it reads, so the stem is written
// once and each ordinal only rewrites the digits after it (a format call for
// each name would cost more than the read it serves). Cut to fit, always
// terminated.
namespace {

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

} // namespace

// What the walk keeps while it reads.
class BreloWalk::State {
public:
    uint16_t run(BreloReader &reader);

private:
    bool refused(const BreloCheck &check, const char *section, const char *key, int line,
                 const char *countKey = nullptr);
    bool skipped(const BreloSection &section);
    bool walkChannel(int32_t number);
    bool walkPad(const char *channelSection, const char *section, int32_t number, ResourceRecord &record);
    bool walkLad(const char *padSection, const char *section, int32_t number, ResourceRecord &record,
                 NumberedName &aliasKey);
    bool append(const ResourceRecord &record);
    void registerProtocol(uint16_t number, const char *library);
    // A read kept in a field of `Width`, told to the reader when it loses bits.
    template <typename Width> Width narrowedTo(const char *section, const char *key, int32_t value);

    // The LAD number of each resource name among the counted records, so that
    // the one-name-one-LAD check is one look-up rather than a scan of the
    // table for every LAD. All counted records of a name carry one LAD number
    // (a second one ends the load), so the first one seen stands for them all.
    class LadIndex {
    public:
        static constexpr size_t kNameSize = sizeof ResourceRecord{}.resourceName;
        void clear();
        // The LAD number known for the resource name `name` (zero-filled to
        // its end). A name not known yet is recorded with `lad` when
        // `counted` (its record made it into the table) and answers `lad`;
        // otherwise it answers -1. One probe serves both.
        int knownLad(const char (&name)[kNameSize], uint16_t lad, bool counted);

    private:
        // Twice the counted records at most: a probe always ends at a free slot.
        static constexpr size_t kSlots = 2 * (kResourceCap + 2);
        struct Slot {
            uint32_t generation;
            uint16_t lad;
            char name[kNameSize];
        };
        static size_t hash(const char *name);
        Slot slots_[kSlots] = {};
        uint32_t generation_ = 1;
    };

    BreloReader *reader_ = nullptr;
    uint16_t code_ = 0;
    uint16_t resourceCount_ = 0;
    uint16_t protocolCount_ = 0;
    uint16_t protocols_[kProtocolCap] = {};
    LadIndex ladIndex_;
};

BreloWalk::BreloWalk() : state_(nullptr) {}
BreloWalk::~BreloWalk() { delete state_; }

uint16_t BreloWalk::run(BreloReader &reader)
{
    if (!state_)
        state_ = new (std::nothrow) State;
    return state_ ? state_->run(reader) : TUXAN_ERR_ALLOC;
}

void BreloWalk::State::LadIndex::clear()
{
    if (++generation_ == 0) {
        memset(slots_, 0, sizeof slots_);
        generation_ = 1;
    }
}

int BreloWalk::State::LadIndex::knownLad(const char (&name)[kNameSize], uint16_t lad, bool counted)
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

// The name field is zero-filled to its end: hashed a word at a time.
size_t BreloWalk::State::LadIndex::hash(const char *name)
{
    static_assert(kNameSize > 8 && kNameSize <= 16, "a name is one word and a few bytes");
    uint64_t head, tail = 0;
    memcpy(&head, name, 8);
    memcpy(&tail, name + 8, kNameSize - 8);
    uint64_t h = (head ^ (tail * 0x9E3779B97F4A7C15ull)) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    return static_cast<size_t>((h >> 32) % kSlots);
}

// True when the walk stops at this refusal. The first refusal's code is the
// walk's.
bool BreloWalk::State::refused(const BreloCheck &check, const char *section, const char *key, int line,
                                const char *countKey)
{
    if (code_ == kOk)
        code_ = check.code;
    return !reader_->refuse({&check, section, key, countKey, line});
}

// Past a refusal, a section the file does not have is left out (the reader
// is told its name): the refusal has said what is missing, and a refused
// count held to 255 must not make the walk read thousands of absent sections.
bool BreloWalk::State::skipped(const BreloSection &section)
{
    if (code_ == kOk || reader_->hasSection(section.name))
        return false;
    reader_->expected(section);
    return true;
}

template <typename Width> Width BreloWalk::State::narrowedTo(const char *section, const char *key, int32_t value)
{
    const Width kept = static_cast<Width>(value);
    if (static_cast<int32_t>(kept) != value)
        reader_->narrowed(section, key, value, static_cast<int32_t>(kept), static_cast<int32_t>(Width(~Width(0))));
    return kept;
}


// Appends with the tables' cap: false when the record is dropped.
bool BreloWalk::State::append(const ResourceRecord &record)
{
    const bool counted = resourceCount_ < kResourceCap;
    if (counted)
        ++resourceCount_;
    reader_->resource(record, counted);
    return counted;
}

// A protocol number already counted leaves the table as it is.
void BreloWalk::State::registerProtocol(uint16_t number, const char *library)
{
    for (uint16_t i = 0; i < protocolCount_; ++i)
        if (protocols_[i] == number)
            return;
    const bool counted = protocolCount_ < kProtocolCap;
    if (counted)
        protocols_[protocolCount_++] = number;
    reader_->protocol(number, library, counted);
}

// `record` holds the channel's and the PAD's fields; the LAD's are added here.
bool BreloWalk::State::walkLad(const char *padSection, const char *section, int32_t number, ResourceRecord &record,
                        NumberedName &aliasKey)
{
    const BreloSection lad{BreloSectionKind::lad, section, padSection, "NbLAD", number, &kLadCount};
    if (skipped(lad))
        return true;
    reader_->enter(lad);
    reader_->trace("Lecture du %s", section);

    const int32_t ladNumber = reader_->readInteger(section, "LAD", 256);
    if (!kLadNumber.accepts(ladNumber) && refused(kLadNumber, section, "LAD", __LINE__))
        return false;
    reader_->trace("Numero de LAD = %d", ladNumber);

    char name[10];
    reader_->readText(section, "NomLAD", name, sizeof name);
    const size_t nameLength = textLength(name);
    if (!kResourceName.accepts(static_cast<int32_t>(nameLength)) && refused(kResourceName, section, "NomLAD", __LINE__))
        return false;
    reader_->trace("Nom de ressource = %s", name);

    int32_t aliasCount = reader_->readInteger(section, "NbAlias", 0);
    if (!kAliasCount.accepts(aliasCount)) {
        if (refused(kAliasCount, section, "NbAlias", __LINE__))
            return false;
        aliasCount = heldTo(kAliasCount, aliasCount);
    }
    reader_->trace("Nombre d alias = %d", aliasCount);

    copyName(record.name, name, nameLength);
    copyName(record.resourceName, name, nameLength);
    record.lad = static_cast<uint16_t>(ladNumber);
    const bool counted = append(record);

    // One resource name, one LAD number among the counted records; this fault
    // has no line of its own.
    if (int known = ladIndex_.knownLad(record.resourceName, record.lad, counted);
        known >= 0 && known != ladNumber && refused(kOneLadPerName, section, "NomLAD", __LINE__))
        return false;

    for (int32_t m = 1; m <= aliasCount; ++m) {
        const char *key = aliasKey.with(m);
        char alias[10];
        reader_->readText(section, key, alias, sizeof alias);
        const size_t aliasLength = textLength(alias);
        if (!kAliasName.accepts(static_cast<int32_t>(aliasLength)) &&
            refused(kAliasName, section, key, __LINE__, "NbAlias"))
            return false;
        reader_->trace("Nom d alias = %s", alias);
        copyName(record.name, alias, aliasLength);
        append(record);
    }
    return true;
}

bool BreloWalk::State::walkPad(const char *channelSection, const char *section, int32_t number, ResourceRecord &record)
{
    const BreloSection padSection{BreloSectionKind::pad, section, channelSection, "NbPAD", number, &kPadCount};
    if (skipped(padSection))
        return true;
    reader_->enter(padSection);
    reader_->trace("Lecture du %s", section);

    const int32_t pad = reader_->readInteger(section, "PAD", 256);
    if (!kPadNumber.accepts(pad) && refused(kPadNumber, section, "PAD", __LINE__))
        return false;
    reader_->trace("Numero de PAD = %d", pad);

    int32_t ladCount = reader_->readInteger(section, "NbLAD", 256);
    if (!kLadCount.accepts(ladCount)) {
        if (refused(kLadCount, section, "NbLAD", __LINE__))
            return false;
        ladCount = heldTo(kLadCount, ladCount);
    }
    reader_->trace("Nombre de LAD = %d", ladCount);

    record.pad = static_cast<uint16_t>(pad);
    NumberedName ladSections(section, ".LAD");
    NumberedName aliasKey("NomAlias");
    for (int32_t k = 1; k <= ladCount; ++k)
        if (!walkLad(section, ladSections.with(k), k, record, aliasKey))
            return false;
    return true;
}

bool BreloWalk::State::walkChannel(int32_t number)
{
    NumberedName channelSection("Canal");
    const char *section = channelSection.with(number);
    const BreloSection channelEntry{BreloSectionKind::channel, section, "CONFIG", "NbCanaux", number, &kChannelCount};
    if (skipped(channelEntry))
        return true;
    reader_->enter(channelEntry);
    reader_->trace("Lecture du %s", section);

    Channel channel{};
    channel.type = narrowedTo<uint8_t>(section, "Tcanal", reader_->readInteger(section, "Tcanal", 0));
    reader_->readText(section, "Index", channel.index, sizeof channel.index);
    const int32_t protocol = reader_->readInteger(section, "Protocole", kAbsentKey);
    // The default stands for an absent key, not a value cut.
    channel.protocol = protocol == kAbsentKey ? static_cast<uint16_t>(protocol)
                                              : narrowedTo<uint16_t>(section, "Protocole", protocol);

    if (!kProtocolGiven.accepts(channel.protocol) && refused(kProtocolGiven, section, "Protocole", __LINE__))
        return false;
    reader_->trace("Protocol = %d", channel.protocol);

    if (!kChannelIndex.accepts(static_cast<int32_t>(textLength(channel.index)))) {
        if (refused(kChannelIndex, section, "Index", __LINE__))
            return false;
    } else if (!kChannelType.accepts(channel.type) && refused(kChannelType, section, "Tcanal", __LINE__)) {
        return false;
    }
    reader_->trace("Type de canal = %d", channel.type);
    reader_->trace("Index du canal = %s", channel.index);

    channel.connectionType =
        narrowedTo<uint16_t>(section, "Tconnexion", reader_->readInteger(section, "Tconnexion", 0));
    reader_->trace("Type de connexion = %d", channel.connectionType);

    int32_t padCount = reader_->readInteger(section, "NbPAD", 256);
    if (!kPadCount.accepts(padCount)) {
        if (refused(kPadCount, section, "NbPAD", __LINE__))
            return false;
        padCount = heldTo(kPadCount, padCount);
    }
    reader_->trace("Nombre de PAD = %d", padCount);

    NumberedName protocolSection("Protocole");
    const char *protocolName = protocolSection.with(channel.protocol);
    const BreloSection protocolEntry{BreloSectionKind::protocol, protocolName, section, "Protocole", channel.protocol,
                                     nullptr};
    if (!skipped(protocolEntry)) {
        reader_->enter(protocolEntry);
        char library[259];
        reader_->readText(protocolName, "NomLib", library, sizeof library);
        if (!kLibraryGiven.accepts(static_cast<int32_t>(textLength(library))) &&
            refused(kLibraryGiven, protocolName, "NomLib", __LINE__))
            return false;
        reader_->trace("Nom de la lib protocol = %s", library);
        registerProtocol(channel.protocol, library);
    }

    // The fields every record of this channel shares.
    ResourceRecord record;
    memset(&record, 0, sizeof record);
    copyText(record.channelIndex, sizeof record.channelIndex, channel.index);
    record.channelType = channel.type;
    record.connectionType = channel.connectionType;
    record.protocol = channel.protocol;
    NumberedName padSections(section, ".PAD");
    for (int32_t j = 1; j <= padCount; ++j)
        if (!walkPad(section, padSections.with(j), j, record))
            return false;
    return true;
}

// The executables directory, the CONFIG section and every channel with its
// protocol, PADs, LADs and aliases.
uint16_t BreloWalk::State::run(BreloReader &reader)
{
    reader_ = &reader;
    code_ = kOk;
    resourceCount_ = 0;
    protocolCount_ = 0;
    ladIndex_.clear();

    reader.enter({BreloSectionKind::dir, "DIR", nullptr, nullptr, 0, nullptr});
    char directory[255];
    reader.readText("DIR", "DirEXE", directory, sizeof directory);
    reader.executablesDirectory(directory);

    reader.enter({BreloSectionKind::config, "CONFIG", nullptr, nullptr, 0, nullptr});
    reader.trace("Recuperation du nombre de canaux");
    int32_t channelCount = reader.readInteger("CONFIG", "NbCanaux", kAbsentKey);
    reader.setting(BreloSetting::channelCount, channelCount);
    reader.trace("Nombre de canaux = %d", channelCount);
    if (channelCount == kAbsentKey || channelCount == 0) {
        if (refused(kChannelCountGiven, "CONFIG", "NbCanaux", __LINE__))
            return code_;
        channelCount = heldTo(kChannelCountGiven, channelCount);
    } else if (!kChannelCount.accepts(channelCount)) {
        if (refused(kChannelCount, "CONFIG", "NbCanaux", __LINE__))
            return code_;
        channelCount = heldTo(kChannelCount, channelCount);
    }

    reader.trace("Recuperation du nombre de retry namedPipe");
    const int32_t retryCount = reader.readInteger("CONFIG", "NbRetryNP", 5);
    reader.setting(BreloSetting::pipeRetryCount, retryCount);
    reader.trace("Nombre de retry namedPipe = %d", retryCount);
    reader.trace("Recuperation de la tempo de retry namedPipe");
    const int32_t retryDelay = reader.readInteger("CONFIG", "TempoRetryNP", 10);
    reader.setting(BreloSetting::pipeRetryDelay, retryDelay);
    reader.trace("Nombre de la tempo de retry namedPipe = %d", retryDelay);

    for (int32_t i = 1; i <= channelCount; ++i)
        if (!walkChannel(i))
            break;
    return code_;
}

// ---- The library's reader --------------------------------------------------------

namespace {

// Reads through the platform's profile functions at the configuration file
// path into the configuration state, tracing at DEBUG, each refusal at ERROR.
class LibraryReader final : public BreloReader {
public:
    int32_t readInteger(const char *section, const char *key, int32_t defaultValue) override
    {
        return static_cast<int32_t>(platform().GetPrivateProfileIntA(section, key, defaultValue, g_config.configPath));
    }

    void readText(const char *section, const char *key, char *buffer, size_t size) override
    {
        memset(buffer, 0, size);
        platform().GetPrivateProfileStringA(section, key, "", buffer, static_cast<DWORD>(size), g_config.configPath);
        buffer[size - 1] = '\0';
    }

    bool refuse(const BreloRefusal &refusal) override
    {
        if (refusal.check->message)
            traceError(refusal.check->message, __FILE__, refusal.line);
        return false;
    }

    void setting(BreloSetting setting, int32_t value) override
    {
        switch (setting) {
        case BreloSetting::channelCount:
            g_config.channelCount = value;
            break;
        case BreloSetting::pipeRetryCount:
            g_config.pipeRetryCount = value;
            break;
        case BreloSetting::pipeRetryDelay:
            g_config.pipeRetryDelay = value;
            break;
        }
    }

    void executablesDirectory(const char *directory) override
    {
        copyText(g_config.executablesDirectory, sizeof g_config.executablesDirectory, directory);
    }

    void resource(const ResourceRecord &record, bool) override { appendResource(record); }
    void protocol(uint16_t number, const char *library, bool) override { appendProtocol(number, library); }

    // A load traces thousands of lines: with tracing off (or DEBUG filtered
    // out) none is even passed on.
    void trace(const char *text) override
    {
        if (traceWouldWrite(LOG4C_PRIORITY_DEBUG))
            traceDebug("%s", text);
    }
    void trace(const char *format, int32_t value) override
    {
        if (traceWouldWrite(LOG4C_PRIORITY_DEBUG))
            traceDebug(format, value);
    }
    void trace(const char *format, const char *value) override
    {
        if (traceWouldWrite(LOG4C_PRIORITY_DEBUG))
            traceDebug(format, value);
    }
};

// The profile reader answers from one snapshot of the file for a whole load.
struct ProfileSession {
    explicit ProfileSession(const char *path) { platform_profile_session_begin(path); }
    ~ProfileSession() { platform_profile_session_end(); }
    ProfileSession(const ProfileSession &) = delete;
    ProfileSession &operator=(const ProfileSession &) = delete;
};

BreloWalk g_walk;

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
            if (file)
                platform().fclose(file);
            // A file another user could have put or changed there names the
            // libraries the modules load: as one that is not there.
            if (file && configFileTrusted(pcNomFichier.text, ConfigFileKind::kBreloIni)) {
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
    if (code == kOk) {
        ProfileSession session(g_config.configPath);
        LibraryReader reader;
        code = g_walk.run(reader);
    }

    g_config.lastReturnCode = code;
    traceExit(LOG4C_PRIORITY_DEBUG, "[usInitialiser code retour : 0x%hx]", code);
    return code;
}
