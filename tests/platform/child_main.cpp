// A child program for the process runner and append tests.
//   child exit N             writes "out" and "err" to its two streams, exits with N
//   child env NAME...        prints NAME=value, or NAME unset, one line each
//   child cwd                prints the current directory
//   child append PATH N TAG  appends N long lines to PATH, one unbuffered write each
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "platform/platform.h"
#include "platform/process.h"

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
    return 99;
}
