// Where the library's files lie, for the library and the tool alike: the
// folders beneath the all-users profile (%ALLUSERSPROFILE%)
//   lumentarvio\brelo\brelo.ini                        the configuration
//   Application Data\lumentarvio\brelo\log4crc.xml     the trace configuration
// and the per-user directory lumentarvio\brelo under the user's local
// application data; how brelo.ini is found, and how a configured path is
// expanded. Stateless; each rule reads only its arguments and, where it says
// so, the environment and the file system.
#pragma once

#include <stddef.h>

#include <string>

// Text literals joined at compile time, each part spelt once.
template <size_t Size> struct JoinedText {
    char text[Size];
};
template <size_t... Sizes>
constexpr JoinedText<(Sizes + ...) - sizeof...(Sizes) + 1> joinText(const char (&...parts)[Sizes])
{
    JoinedText<(Sizes + ...) - sizeof...(Sizes) + 1> joined{};
    size_t used = 0;
    ((std::char_traits<char>::copy(joined.text + used, parts, Sizes - 1), used += Sizes - 1), ...);
    return joined;
}

// The folders of the installed files, one inside the other.
inline constexpr char kVendorFolder[] = "lumentarvio";
inline constexpr char kProductFolder[] = "brelo";
// The folder of applications' data beneath the all-users profile, where the
// trace configuration lies.
inline constexpr char kApplicationDataFolder[] = "Application Data";
inline constexpr char kConfigFileName[] = "brelo.ini";

// "lumentarvio\brelo", relative to the all-users profile: the folder of brelo.ini.
inline constexpr auto kBreloFolder = joinText(kVendorFolder, "\\", kProductFolder);
// "Application Data\lumentarvio\brelo", relative to the all-users profile.
inline constexpr auto kTraceFolder = joinText(kApplicationDataFolder, "\\", kBreloFolder.text);
// The directory, unexpanded, in which the trace start-up has the logging
// library look for log4crc.xml.
inline constexpr auto kTraceDirectoryText = joinText("%ALLUSERSPROFILE%\\", kTraceFolder.text);
inline constexpr const char *kTraceDirectory = kTraceDirectoryText.text;

// Whether the file at `path` can be opened for reading: how the library
// tells that brelo.ini or a backup file is there.
bool opensForReading(const char *path);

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
