// The loader of brelo.ini, and the walk of the file it is made of.
//
// The walk is the one reading of brelo.ini: the sections and keys in the
// loader's order, their defaults and buffer sizes, every check with its code
// and ERROR line, and the DEBUG lines of the values read. It asks a reader
// for each value and tells it what it found. The library's reader answers
// through the platform's profile functions and traces; the tool's lint
// answers from the parsed file and notes what was read where.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "config/tuxanw64.h"
#include "support/table_caps.h"

// Reads brelo.ini at the configuration file path into the configuration
// state, checking every value that sizes a table or names a resource. Stops
// at the first fault. Stores the code as the last return code and returns it:
// 0, or 0x0002, 0x8001, 0x8003, 0x8004, 0x8006, 0x8007, 0x800D, 0x800F,
// 0x8010, 0x8011 (see config/tuxanw64.h).
uint16_t usInitialiser(void);

// 0 when brelo.ini can be opened at the configuration file path, 0x0002 when
// the scratch buffers cannot be allocated, 0x8001 when it cannot be opened or
// is not trusted (configFileTrust).
uint16_t usInitNomFichiers(void);

// ---- The walk ------------------------------------------------------------------

// A check that refuses the file: its code, its ERROR line (its "(%s:%d)"
// filled with the loader's source file and the line of the check; null for
// the one check that writes none), and the values it accepts (of a name: its
// length). Every check of the walk is one of the constants below.
struct BreloCheck {
    uint16_t code;
    const char *message;
    int32_t lowest;
    int32_t highest;

    constexpr bool accepts(int32_t value) const { return value >= lowest && value <= highest; }
};

namespace brelo {

// The default of NbCanaux and Protocole, which tells an absent key from any
// value read.
inline constexpr int32_t kAbsentKey = 65535;

inline constexpr const char kTableSizeMessage[] =
    "Dimensionnement des tables internes incorrect (chargement de la table des ressources) (%s:%d)";
inline constexpr const char kBadNameMessage[] = "Nom de ressource ou d'alias invalide (%s:%d)";

// NbCanaux absent (65535) or 0; then NbCanaux outside 1 to 255.
inline constexpr BreloCheck kChannelCountGiven = {
    TUXAN_ERR_NO_CHANNEL_COUNT, "Fichier de configuration errone : il manque la rubrique NBCANAUX (%s:%d)", 1, 255};
inline constexpr BreloCheck kChannelCount = {TUXAN_ERR_TABLE_SIZE, kTableSizeMessage, 1, 255};
// Protocole absent: its low 16 bits are 0xFFFF.
inline constexpr BreloCheck kProtocolGiven = {
    TUXAN_ERR_NO_PROTOCOL, "Fichier de configuration errone : il manque la rubrique PROTOCOLE (%s:%d)", 0, 0xFFFE};
// Index empty (its length in a 3-byte buffer); then the low 8 bits of
// Tcanal 0. One ERROR line for both.
inline constexpr const char kIndexOrTypeMessage[] =
    "Fichier de configuration errone : La rubrique INDEX ou TCANAL est absente ou erronee (%s:%d)";
inline constexpr BreloCheck kChannelIndex = {TUXAN_ERR_INDEX_OR_TYPE, kIndexOrTypeMessage, 1, 2};
inline constexpr BreloCheck kChannelType = {TUXAN_ERR_INDEX_OR_TYPE, kIndexOrTypeMessage, 1, 255};
inline constexpr BreloCheck kPadCount = {TUXAN_ERR_TABLE_SIZE, kTableSizeMessage, 1, 255};
// NomLib of the channel's protocol section empty (the range is its length).
inline constexpr BreloCheck kLibraryGiven = {
    TUXAN_ERR_NO_LIBRARY, "Fichier de configuration errone : probleme au chargement de la bibliotheque NOMLIB (%s:%d)",
    1, 258};
inline constexpr BreloCheck kPadNumber = {TUXAN_ERR_PAD, "Numero de PAD invalide (%s:%d)", 0, 255};
inline constexpr BreloCheck kLadCount = {TUXAN_ERR_TABLE_SIZE, kTableSizeMessage, 1, 255};
inline constexpr BreloCheck kLadNumber = {TUXAN_ERR_LAD, "Numero de LAD invalide (%s:%d)", 0, 255};
inline constexpr BreloCheck kResourceName = {TUXAN_ERR_NAME, kBadNameMessage, 1, 8};
inline constexpr BreloCheck kAliasCount = {TUXAN_ERR_TABLE_SIZE, kTableSizeMessage, 0, 255};
// A resource name that a counted record already gives another LAD number:
// no ERROR line, no range.
inline constexpr BreloCheck kOneLadPerName = {TUXAN_ERR_NAME, nullptr, 0, 0};
inline constexpr BreloCheck kAliasName = {TUXAN_ERR_NAME, kBadNameMessage, 1, 8};

} // namespace brelo

enum class BreloSectionKind : uint8_t { dir, config, channel, protocol, pad, lad };

// A section the walk is about to read, and the key that brought it there.
struct BreloSection {
    BreloSectionKind kind;
    const char *name;
    // The section and key that lead to it: NbCanaux of CONFIG to each channel,
    // a channel's Protocole to its protocol section, NbPAD to each PAD and
    // NbLAD to each LAD. Null for DIR and CONFIG.
    const char *parent;
    const char *reachingKey;
    int32_t ordinal; // of a channel, PAD or LAD; the protocol number; 0 for DIR and CONFIG
    // The check of the count that reaches it (the ordinals it allows); null
    // for DIR, CONFIG and a protocol section.
    const BreloCheck *reachingCheck;
};

// A check that failed, and where: the section and key it judged, and for an
// alias name the key that counts the aliases.
struct BreloRefusal {
    const BreloCheck *check;
    const char *section;
    const char *key;
    const char *countKey; // NbAlias for an alias name, else null
    int line;             // of the check, in the loader's source file
};

enum class BreloSetting : uint8_t { channelCount, pipeRetryCount, pipeRetryDelay };

// What the walk asks of a reader and tells it. Only the reads and the refusal
// must be answered; the rest is news a reader may leave.
class BreloReader {
public:
    // GetPrivateProfileIntA's answer, as a signed 32-bit value.
    virtual int32_t readInteger(const char *section, const char *key, int32_t defaultValue) = 0;
    // GetPrivateProfileStringA's answer with an empty default into `size`
    // bytes: at most size - 1 characters, then zeros to the end.
    virtual void readText(const char *section, const char *key, char *buffer, size_t size) = 0;
    // A check failed. False stops the walk there, as the loader does; true
    // goes on reading, the refused count held to its range and, from then
    // on, the sections that are not in the file left out.
    virtual bool refuse(const BreloRefusal &refusal) = 0;
    // Whether the file has the section: asked only of a reader that went on.
    virtual bool hasSection(const char *) { return false; }

    virtual void enter(const BreloSection &) {}
    // Past a refusal, a section the walk would read here were it in the file,
    // which it leaves out: its name is what the counts ask for.
    virtual void expected(const BreloSection &) {}
    // An integer read kept in a narrower field of the record than it was
    // read in (one that holds 0 to `highest`): the modules receive `kept`.
    virtual void narrowed(const char * /*section*/, const char * /*key*/, int32_t /*read*/, int32_t /*kept*/,
                          int32_t /*highest*/)
    {
    }
    virtual void setting(BreloSetting, int32_t) {}
    virtual void executablesDirectory(const char *) {}
    // Every record the loader appends, in its order; `counted` false when the
    // table was full and it is dropped.
    virtual void resource(const ResourceRecord &, bool) {}
    // A protocol number not counted yet, with its library.
    virtual void protocol(uint16_t, const char *, bool) {}
    // The loader's DEBUG lines, formatted with the value.
    virtual void trace(const char *) {}
    virtual void trace(const char *, int32_t) {}
    virtual void trace(const char *, const char *) {}

protected:
    ~BreloReader() = default;
};

// The walk. What it keeps while it reads (the first code, the records
// counted, which resource names have a LAD number among them, the protocols
// counted) is its own, about 8 KiB, taken from the heap when it is made.
class BreloWalk {
public:
    BreloWalk();
    ~BreloWalk();
    BreloWalk(const BreloWalk &) = delete;
    BreloWalk &operator=(const BreloWalk &) = delete;

    // Walks brelo.ini through `reader`: 0, or the code of the first check
    // that failed (0x0002 when the walk's state could not be allocated).
    // Throws nothing of its own; a reader's exception passes.
    uint16_t run(BreloReader &reader);

private:
    class State;
    State *state_;
};
