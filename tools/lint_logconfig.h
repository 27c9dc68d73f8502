// The lint of log4crc.xml: what the logging start-up will silently make of it.
#pragma once

#include <string>

#include "tools/findings.h"

// Reads the file at `path` with the library's own XML reader and reports,
// under the name `shown`: XML errors with their line and reason, what the
// start-up refuses (root, version, empty file), unknown elements, attributes,
// types and priority names, the category TUXAN missing or writing through an
// appender no element defines, options whose text is not a plain number or
// out of range (with the value they are read as), and appender files whose
// directory does not exist.
Findings lintLogConfig(const std::string &path, const std::string &shown);

// Whether the bytes look like an XML document (a '<' first, after a
// byte-order mark and blanks): how `lint` tells log4crc.xml from brelo.ini.
bool looksLikeXml(const std::string &bytes);
