// The lint of log4crc.xml: what the logging start-up will silently make of it.
#pragma once

#include <optional>
#include <string>

#include "tools/findings.h"

// Reads the file at `path` with the library's own XML reader and walk, and
// reports, under the name `shown`: XML errors with their line and reason,
// what the start-up refuses (root, version, empty file), unknown elements,
// attributes, types and priority names, attributes and elements given twice,
// the category TUXAN missing, without an appender or writing through one no
// element defines, options whose text is not a plain number or out of range
// (with the value they are read as), an indentation not of TABs, and each
// trace file the library cannot use as meant: a reference it leaves as
// written (unset or empty variable, '%' never closed, past the path limit),
// a folder, a relative path, a directory that does not exist.
//
// The machine judged for: the Windows machine the file will be installed on
// (the variables Windows defines are known, directories are not looked for),
// or this one (its environment, its directories).
enum class LintMachine { installed, here };
Findings lintLogConfig(const std::string &path, const std::string &shown, LintMachine machine = LintMachine::here);

// Whether the file `name` holding `bytes` is a log4crc.xml rather than a
// brelo.ini: an XML document (a '<' first, after a byte-order mark and
// blanks, in UTF-8 or UTF-16), or an empty or blank file named *.xml. How
// `lint` tells the two apart.
bool looksLikeLogConfig(const std::string &name, const std::string &bytes);

// Why the library's XML reader, which reads single bytes, cannot read a
// log4crc.xml of these bytes whatever its content (a UTF-8 byte-order mark,
// UTF-16); none when the encoding is one it reads.
std::optional<std::string> unreadableEncoding(const std::string &bytes);
