// Start-up and shutdown of the logging library.
#pragma once

// 1 while the library is started, 0 otherwise.
extern int log4c_init_count;

// Starts the library from "<directory>\log4crc.xml" (directory may hold %NAME%
// references) and installs the named appenders, in this order, on "root".
// 0 on success and when already started; -1 when the file is empty, cannot
// be loaded, or is not trusted (configFileTrust: then nothing is installed).
int log4c_init(const char *directory, const char *firstAppender, const char *secondAppender);

// 1 while the library is started, else 0.
int log4c_is_initialized(void);

// Releases the indentation state and, unless the configuration says
// nocleanup, every category, appender, layout and rolling policy. Returns 0.
int log4c_fini(void);

// Releases everything the library still holds, whatever its state: the
// indentation state, what rotation keeps of each file, the four factories (also those a failed start-up or
// nocleanup left behind), the loader's records and the type registries. For
// the unloading of the module only; the library can be started again.
void log4c_unload(void);
