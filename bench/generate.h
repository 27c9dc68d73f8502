// Generated inputs of the benchmarks: brelo.ini files of a chosen shape,
// logging configurations, a large XML file, and the file-system chores
// around them.
#pragma once

#include <stddef.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace bench {

namespace fs = std::filesystem;

// The shape of a generated brelo.ini. LADs are spread over PADs and the PADs
// over channels; every LAD carries `aliasesPerLad` aliases, so it gives
// 1 + aliasesPerLad resource records (the table keeps the first 254).
struct IniShape {
    int lads;
    int aliasesPerLad;
    int ladsPerPad = 8;
    int padsPerChannel = 4;
};

// Resource records a load of `shape` yields, the cap applied.
int recordCount(const IniShape &shape);

// A valid brelo.ini text of that shape: CR LF line ends, a comment block,
// three protocol libraries shared by the channels, unique resource names.
std::string breloIni(const IniShape &shape);

// A log4crc.xml text: the category TUXAN at `priority` ("debug", "error", ...)
// writing through a `stream` appender to `logPath` with the `dated` layout,
// rotation past `fileSize` bytes into `backups` backups.
std::string traceConfig(std::string_view priority, std::string_view logPath, long fileSize, int backups);

// A logging configuration of about `bytes` bytes in the reader's XML subset:
// declarations, comments, indentation, and many categories, appenders and
// layouts with attributes and character data.
std::string largeXml(size_t bytes);

// Writes `content` as bytes at `path`, creating its directories.
void writeFile(const fs::path &path, std::string_view content);

// Linux only (scratch.cpp):

// A fresh, empty, private directory for one benchmark program (owner-only, its
// name drawn at random), removed by its owner.
fs::path freshDirectory(std::string_view name);

// Waits until `path` is no longer "racily clean": until the clock has moved
// past the file's last change (modification and status change) by more than
// the timestamp granularity the profile reader allows for, so that a reader
// that parses it now may keep its parsed copy. Setting the modification time
// into the past is not enough: a rename or utimensat() moves the status-change
// time to now, and that cannot be set back. Returns the seconds waited.
double waitUntilNotRacilyClean(const fs::path &path);

} // namespace bench
