/* TUXANW64: read access to the Brelo configuration file brelo.ini.
 *
 * Every call reads and validates brelo.ini afresh, copies the requested data
 * into the caller's memory and returns a 16-bit code (0 on success, below).
 * Nothing is copied when the load fails, except the version by Bri_LireVersion.
 * The calls share process-wide tables under one lock: calls made from several
 * threads at the same time take turns, and answer as serial calls do.
 *
 * The functions use the platform's one 64-bit calling convention and are
 * exported with undecorated names at fixed ordinals (1 to 9, in the order
 * below). Usable from C and C++.
 */
#ifndef TUXANW64_H
#define TUXANW64_H

#include <stddef.h>
#include <stdint.h>

/* The library's version: the build takes it from here for the version
 * resource, the identification strings, the shared library's soname and the
 * packages. The text is what Bri_LireVersion hands out, the dot left out. */
#define TUXANW64_VERSION_MAJOR 3
#define TUXANW64_VERSION_MINOR 26
#define TUXANW64_VERSION_STRING "03.26"

/* Compile-time layout checks: the standard form where the language has one,
 * else an array type whose size is negative when the condition is false. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSC_VER) && _MSC_VER >= 1600))
#define TUXAN_STATIC_ASSERT(condition, message) static_assert(condition, message)
#elif !defined(__cplusplus) && defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define TUXAN_STATIC_ASSERT(condition, message) _Static_assert(condition, message)
#else
#define TUXAN_STATIC_ASSERT_NAME2(line) tuxan_layout_check_##line
#define TUXAN_STATIC_ASSERT_NAME(line) TUXAN_STATIC_ASSERT_NAME2(line)
#define TUXAN_STATIC_ASSERT(condition, message) typedef char TUXAN_STATIC_ASSERT_NAME(__LINE__)[(condition) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* No call lets an exception out: to C++ callers they are noexcept. */
#if defined(__cplusplus) && (__cplusplus >= 201103L || (defined(_MSVC_LANG) && _MSVC_LANG >= 201103L))
#define TUXAN_NOEXCEPT noexcept
#elif defined(__cplusplus)
#define TUXAN_NOEXCEPT throw()
#else
#define TUXAN_NOEXCEPT
#endif

/* Return codes. */
#define TUXAN_OK 0x0000u                   /* success */
#define TUXAN_ERR_ALLOC 0x0002u            /* scratch buffers of the file check could not be allocated */
#define ERR_BAD_SIZE 0x0003u               /* declared buffer size above the table's capacity */
#define G_ERRPARAM 0x4000u                 /* a required pointer argument is null */
#define TUXAN_ERR_NO_FILE 0x8001u          /* brelo.ini cannot be opened */
#define TUXAN_ERR_TABLE_SIZE 0x8003u       /* NbCanaux, NbPAD, NbLAD or NbAlias out of range */
#define TUXAN_ERR_NO_PROTOCOL 0x8004u      /* a channel has no Protocole */
#define TUXAN_ERR_NO_LIBRARY 0x8006u       /* the channel's protocol section has no NomLib */
#define TUXAN_ERR_INDEX_OR_TYPE 0x8007u    /* a channel's Index is empty or its Tcanal is 0 */
#define TUXAN_ERR_NO_CHANNEL_COUNT 0x800Du /* NbCanaux absent, 0 or 65535 */
#define TUXAN_ERR_PAD 0x800Fu              /* a PAD number outside 0..255, or absent */
#define TUXAN_ERR_LAD 0x8010u              /* a LAD number outside 0..255, or absent */
#define TUXAN_ERR_NAME                                                                                                 \
    0x8011u /* a resource or alias name empty or above 8 characters,
                                              or a resource name used with two LAD numbers */

/* Capacities of the tables, in bytes, that a declared buffer size may not exceed. */
#define TUXAN_RESOURCE_TABLE_BYTES 26010u /* 255 records of 102 bytes */
#define TUXAN_PROTOCOL_TABLE_BYTES 2620u  /* 10 records of 262 bytes */

#pragma pack(push, 1)

/* One name under which a resource is known: its own name or one of its aliases. */
typedef struct ResourceRecord {
    char name[80];           /* the resource name or the alias, 1 to 8 characters */
    char resourceName[9];    /* the resource name (NomLAD) */
    uint16_t lad;            /* LAD number, 0 to 255 */
    uint16_t pad;            /* PAD number, 0 to 255 */
    char channelIndex[4];    /* the channel's Index, as text */
    uint8_t channelType;     /* Tcanal, low 8 bits */
    uint16_t connectionType; /* Tconnexion, low 16 bits */
    uint16_t protocol;       /* Protocole, low 16 bits */
} ResourceRecord;

/* The short form of a resource record handed out by DonneTableRessources. */
typedef struct CompactResourceRecord {
    char name[9];
    char resourceName[9];
    uint8_t lad;
    uint8_t pad;
    uint8_t channelIndex; /* the index text read as a decimal number */
    uint8_t channelType;
    uint16_t connectionType;
    uint16_t protocol;
} CompactResourceRecord;

/* One protocol library. */
typedef struct ProtocolRecord {
    uint16_t number;   /* Protocole, low 16 bits */
    char library[260]; /* NomLib of the section "Protocole<number>" */
} ProtocolRecord;

#pragma pack(pop)

TUXAN_STATIC_ASSERT(sizeof(ResourceRecord) == 102, "ResourceRecord is 102 bytes");
TUXAN_STATIC_ASSERT(offsetof(ResourceRecord, name) == 0, "ResourceRecord.name");
TUXAN_STATIC_ASSERT(offsetof(ResourceRecord, resourceName) == 80, "ResourceRecord.resourceName");
TUXAN_STATIC_ASSERT(offsetof(ResourceRecord, lad) == 89, "ResourceRecord.lad");
TUXAN_STATIC_ASSERT(offsetof(ResourceRecord, pad) == 91, "ResourceRecord.pad");
TUXAN_STATIC_ASSERT(offsetof(ResourceRecord, channelIndex) == 93, "ResourceRecord.channelIndex");
TUXAN_STATIC_ASSERT(offsetof(ResourceRecord, channelType) == 97, "ResourceRecord.channelType");
TUXAN_STATIC_ASSERT(offsetof(ResourceRecord, connectionType) == 98, "ResourceRecord.connectionType");
TUXAN_STATIC_ASSERT(offsetof(ResourceRecord, protocol) == 100, "ResourceRecord.protocol");

TUXAN_STATIC_ASSERT(sizeof(CompactResourceRecord) == 26, "CompactResourceRecord is 26 bytes");
TUXAN_STATIC_ASSERT(offsetof(CompactResourceRecord, name) == 0, "CompactResourceRecord.name");
TUXAN_STATIC_ASSERT(offsetof(CompactResourceRecord, resourceName) == 9, "CompactResourceRecord.resourceName");
TUXAN_STATIC_ASSERT(offsetof(CompactResourceRecord, lad) == 18, "CompactResourceRecord.lad");
TUXAN_STATIC_ASSERT(offsetof(CompactResourceRecord, pad) == 19, "CompactResourceRecord.pad");
TUXAN_STATIC_ASSERT(offsetof(CompactResourceRecord, channelIndex) == 20, "CompactResourceRecord.channelIndex");
TUXAN_STATIC_ASSERT(offsetof(CompactResourceRecord, channelType) == 21, "CompactResourceRecord.channelType");
TUXAN_STATIC_ASSERT(offsetof(CompactResourceRecord, connectionType) == 22, "CompactResourceRecord.connectionType");
TUXAN_STATIC_ASSERT(offsetof(CompactResourceRecord, protocol) == 24, "CompactResourceRecord.protocol");

TUXAN_STATIC_ASSERT(sizeof(ProtocolRecord) == 262, "ProtocolRecord is 262 bytes");
TUXAN_STATIC_ASSERT(offsetof(ProtocolRecord, number) == 0, "ProtocolRecord.number");
TUXAN_STATIC_ASSERT(offsetof(ProtocolRecord, library) == 2, "ProtocolRecord.library");

/* 1. Stores the number of resource records (names and aliases) in *count. */
uint16_t LitNombreResources(uint16_t *count) TUXAN_NOEXCEPT;

/* 2. *size: in, the size of `buffer` in bytes; out, resource count x 102.
 * Copies the whole records that fit. Returns ERR_BAD_SIZE, copying nothing,
 * when the size declared is above 26010. */
uint16_t LitTableResources(void *buffer, uint16_t *size) TUXAN_NOEXCEPT;

/* 3. Copies the executables directory (DirEXE), terminated, into a buffer of
 * at least 255 bytes. */
uint16_t LitCheminExe(char *directory) TUXAN_NOEXCEPT;

/* 4. Stores the number of protocol records in *count. */
uint16_t LitNombreProtocoles(uint16_t *count) TUXAN_NOEXCEPT;

/* 5. *size: in, the size of `buffer` in bytes; out, protocol count x 262.
 * Copies the whole records that fit. Returns ERR_BAD_SIZE when the size
 * declared is above 2620. */
uint16_t LitTableProtocoles(void *buffer, uint16_t *size) TUXAN_NOEXCEPT;

/* 6. Writes the four digits of TUXANW64_VERSION_STRING, "0326" (no terminator),
 * into `version`, even when the load fails (the load's code is then returned).
 * G_ERRPARAM for a null pointer. */
uint16_t Bri_LireVersion(char *version) TUXAN_NOEXCEPT;

/* 7. As LitNombreResources; G_ERRPARAM, without loading, for a null pointer. */
uint16_t DonneNombreRessources(uint16_t *count) TUXAN_NOEXCEPT;

/* 8. Fills at most *count compact records (in: the array's capacity) and
 * stores the total number of resource records in *count. G_ERRPARAM, without
 * loading, when either pointer is null. */
uint16_t DonneTableRessources(CompactResourceRecord *records, uint16_t *count) TUXAN_NOEXCEPT;

/* 9. Stores the channel count, the named-pipe retry count and the named-pipe
 * retry delay. */
uint16_t LitConfigSection(int32_t *channelCount, int32_t *pipeRetryCount, int32_t *pipeRetryDelay) TUXAN_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* TUXANW64_H */
