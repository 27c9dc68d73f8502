// The loader of brelo.ini.
#pragma once

#include <stdint.h>

// Reads brelo.ini at the configuration file path into the configuration
// state, checking every value that sizes a table or names a resource. Stops
// at the first fault. Stores the code as the last return code and returns it:
// 0, or 0x0002, 0x8001, 0x8003, 0x8004, 0x8006, 0x8007, 0x800D, 0x800F,
// 0x8010, 0x8011 (see config/tuxanw64.h).
uint16_t usInitialiser(void);

// 0 when brelo.ini can be opened at the configuration file path, 0x0002 when
// the scratch buffers cannot be allocated, 0x8001 when it cannot be opened.
uint16_t usInitNomFichiers(void);
