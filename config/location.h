// Where brelo.ini is looked for.
#pragma once

#include <stddef.h>

// Works out the configuration file path from the environment into `path`
// (`size` bytes): the machine-wide file
//   %ALLUSERSPROFILE%\lumentarvio\brelo\brelo.ini
// when it opens, otherwise the per-user fallback
//   %HOMEDRIVE%%HOMEPATH%<%WINDIR% without its first two characters>\brelo.ini
// whether or not it exists. A path that cannot be held whole in `size` bytes
// counts as a file that cannot be opened: a machine-wide one selects the
// fallback, a fallback one leaves `path` empty.
void locateConfigFile(char *path, size_t size);
