// A child program for the process runner and append tests.
//   child exit N             writes "out" and "err" to its two streams, exits with N
//   child env NAME...        prints NAME=value, or NAME unset, one line each
//   child cwd                prints the current directory
//   child append PATH N TAG  appends N long lines to PATH, one unbuffered write each
//   child lock PATH READY GO takes the file lock of PATH, creates READY, waits
//                            for GO to exist and ends without releasing it
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/platform.h"
#include "platform/host/files.h"

int main(int argc, char **argv)
{
    if (argc >= 3 && strcmp(argv[1], "exit") == 0) {
        fputs("out", stdout);
        fputs("err", stderr);
        return atoi(argv[2]);
    }
    if (argc >= 2 && strcmp(argv[1], "env") == 0) {
        for (int i = 2; i < argc; ++i) {
            const char *value = getenv(argv[i]);
            printf(value ? "%s=%s\n" : "%s unset\n", argv[i], value ? value : "");
        }
        return 0;
    }
    if (argc >= 2 && strcmp(argv[1], "cwd") == 0) {
        printf("%s", platform_current_directory().c_str());
        return 0;
    }
    if (argc >= 5 && strcmp(argv[1], "append") == 0) {
        FILE *file = platform().fopenAppend(argv[2]);
        if (!file)
            return 2;
        platform().setvbuf(file, nullptr, _IONBF, 0);
        std::string body(5000, argv[4][0]);
        for (int i = 0, count = atoi(argv[3]); i < count; ++i)
            if (platform_fprintf(file, "<%s %d %s>\n", argv[4], i, body.c_str()) < 0)
                return 3;
        platform().fclose(file);
        return 0;
    }
    if (argc >= 5 && strcmp(argv[1], "lock") == 0) {
        static PlatformFileLock *held = platform().fileLockAcquire(argv[2], 10000); // never released
        if (!held)
            return 2;
        FILE *ready = platform().fopen(argv[3], "wb");
        if (!ready)
            return 3;
        platform().fclose(ready);
        for (int wait = 0; platform().access(argv[4], 0) != 0; ++wait) {
            if (wait == 6000)
                return 4;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 0;
    }
    return 99;
}
