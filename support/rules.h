// The rules of the library that the tool applies too, in the one home both
// link: where brelo.ini and the trace configuration are looked for, the caps
// of the tables, how log4crc.xml's numbers and indentation unit are read, and
// the names of a trace file's backups. Stateless; each rule reads only its
// arguments and, where it says so, the environment and the file system.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "platform/platform.h"

// Records ever counted in the resource and the protocol tables; the records
// past them are dropped without an error.
constexpr uint16_t kResourceCap = 254;
constexpr uint16_t kProtocolCap = 9;

// The directory, unexpanded, in which the trace start-up has the logging
// library look for log4crc.xml.
inline constexpr char kTraceDirectory[] = "%ALLUSERSPROFILE%\\Application Data\\lumentarvio\\brelo";

// Whether the file at `path` can be opened for reading: how the library
// tells that brelo.ini or a backup file is there.
bool opensForReading(const char *path);

// Whether a configuration file (log4crc.xml, brelo.ini) may be read: only
// one that no other user could have put there or changed. A file that is
// not trusted is used as one that is not there.
enum class ConfigTrust {
    kTrusted,       // owned by the administrators or by this process's user, and not everyone may write it
    kForeignOwner,  // owned by another user
    kWritableByAll, // everyone may write it
    kUnknown,       // its owner or access list cannot be read
};

// The trust of the file at `path` (which opens for reading), with what the
// platform told of it into `facts` when given.
ConfigTrust configFileTrust(const char *path, PlatformFileOwnership *facts = nullptr);

// Why a file of that trust is not used, in words ("it is owned by uid 65534,
// neither an administrator nor this process's user"), into `text` (`size`
// bytes, terminated); empty for kTrusted.
void configTrustReason(ConfigTrust trust, const PlatformFileOwnership &facts, char *text, size_t size);

// configFileTrust, and when the file is not trusted, sd_error "file %s not
// used: %s" with its reason, once per process for each `kind` of file.
enum class ConfigFileKind { kLoggingConfiguration, kBreloIni };
bool configFileTrusted(const char *path, ConfigFileKind kind);

// How a configured path (a `stream` appender's name, the directory given to
// the logging start-up) became the path used.
enum class PathExpansion {
    kExpanded,   // copied whole, its %NAME% references expanded
    kTooLong,    // does not fit: cut short, it would name another file
    kUnexpanded, // a reference stayed and the path is not absolute: it would
                 // name a place under the current directory
};

// Copies `text` into `path` (`size` bytes) and expands its %NAME% references
// there (sd_expand_path). Only kExpanded gives a path to use; with
// kUnexpanded `path` holds what could be expanded, with kTooLong it is empty.
PathExpansion expandConfiguredPath(const char *text, char *path, size_t size);

// Works out the configuration file path from the environment into `path`
// (`size` bytes): the machine-wide file
//   %ALLUSERSPROFILE%\lumentarvio\brelo\brelo.ini
// when it opens and is trusted (configFileTrusted), otherwise the per-user fallback
//   %HOMEDRIVE%%HOMEPATH%<%WINDIR% without its first two characters>\brelo.ini
// whether or not it exists. A path that cannot be held whole in `size` bytes
// counts as a file that cannot be opened: a machine-wide one selects the
// fallback, a fallback one leaves `path` empty.
void locateConfigFile(char *path, size_t size);

// A decimal number of log4crc.xml (nbmaxfile, filesize, the size syntax's
// number...), as the C runtime's string-to-long reads it: leading white
// space, an optional sign, then the digits up to the first other character;
// 0 without digits, and for null. Held to the 32-bit limits, as the Windows
// runtime's long is, so that both builds read the same values.
int32_t configDecimal(const char *text);

// The indentation unit from its written form: each backslash followed by a
// lower-case "t" becomes one TAB, every other character stays. `unit` holds
// at least strlen(written) + 1 bytes; the result is terminated.
void indentationUnit(const char *written, char *unit);

// Backups of a trace file are numbered 1 to kMaxBackups: the number is one
// digit of the name.
constexpr int kMaxBackups = 9;

// Backup `number` (1 to kMaxBackups) of the log file `path` into `name` (`nameSize`
// bytes): the five characters from the last "." of the path become the digit
// and ".bak", the rest of the path stays where it was. False, `name` left as
// it was, when the number is out of range, the path has no ".", or the name
// would not fit in `nameSize` bytes or in 259 characters.
bool backupName(const char *path, int number, char *name, size_t nameSize);

// Trace text made safe for a line of its own. A traced value is written
// verbatim, so a line break inside one (a brelo.ini value, an environment
// variable in a path) would end the line and let the rest pass for a line of
// another process. Every control character (bytes 0x00 to 0x1F and 0x7F) is
// written "\x" and two upper-case hexadecimal digits ("\x0A" for a line feed).
// The form is chosen here for Windows paths, which are full of backslashes:
// a backslash stays as it is, except one followed by "x" and two upper-case
// hexadecimal digits, which alone is written "\x5C" so that the text reads
// back exactly. "C:\Brelo\tuxan.log" and "\xfer" are unchanged; "\xAB" is
// written "\x5CxAB". Text without either is left byte for byte.

// True when escapeTraceText would change `text` (false for null).
bool traceTextNeedsEscape(const char *text);

// `text` in the escaped form into `out` (`size` bytes, terminated); an escape
// is written whole or not at all, so a cut text still reads back. Returns the
// length written; 0 for a null text or `size` 0 (nothing written then).
size_t escapeTraceText(const char *text, char *out, size_t size);

// Turns the escaped form back into the original bytes in place (the text
// never grows); anything that is not an escape stays as written. Returns the
// new length (a "\x00" gives a NUL inside it). 0 for null.
size_t unescapeTraceText(char *text);
