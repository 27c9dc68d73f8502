// The logging configuration: the process-wide option values and the loader of
// log4crc.xml.
#pragma once

struct log4c_config {
    int nocleanup; // non-zero: log4c_fini keeps every object
    int bufsize;   // 0: messages in a growing heap buffer; > 0: fixed buffers of that size
    int debug;     // recorded only
    int reread;    // recorded only
};

// All 0 when the library is loaded; a load sets only what the file names.
extern log4c_config g_log4c_config;
extern int nbmaxfile; // backups kept by `stream` appenders; 0 or less: no rotation
extern int filesize;  // bytes beyond which a `stream` file rotates; 0 or less: no rotation

// Reads and applies the configuration file at `path`. 0 when the file was read
// and its root accepted; -1 when it cannot be read, its root is not `log4c`,
// or its version is not 1.2.1.
int log4c_load_config(const char *path);
