// The tool's readers of whole files and of their ends: the files a person
// names (UTF-8 paths, read through the system's Unicode calls), and those the
// library names, through the platform (so that the library's own paths, with
// backslashes, open on every build, and a test can make a read fail).
#pragma once

#include <stddef.h>

#include <optional>
#include <string>

// How a read of a tool's file went.
enum class FileRead { ok, unreadable, tooLarge };
// The bytes of the file at `path` (a tool's path, UTF-8) appended to
// `content`, at most `limit` of them: tooLarge when the file holds more, which
// are not read. The bytes are read once into room taken for the file's size,
// so that a whole read holds the file and no more.
FileRead readToolFile(const std::string &path, size_t limit, std::string &content);

// The bytes of the file at `path` (backslashes allowed) from `offset` on,
// appended to `content`; false when it cannot be opened. Nothing is read
// when the offset cannot be reached.
bool readFileFrom(const std::string &path, long offset, std::string &content);

// The bytes of the file at `path` (backslashes allowed); false when it cannot be opened.
bool readWholeFile(const std::string &path, std::string &content);

// Size of the file at `path` (backslashes allowed), or -1 when it cannot be opened.
long fileSize(const std::string &path);

// Why the library would not read the configuration file at `path` (library
// form), by its own rule (configFileTrust), and how to install it so that it
// would: none when it would read it, or when the file is not there.
std::optional<std::string> untrustedConfiguration(const std::string &path);
