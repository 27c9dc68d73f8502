// bench_generate <path> <LAD sections> <aliases per LAD>: writes a generated
// brelo.ini (see generate.h) and prints the resource records it yields.
#include <stdio.h>
#include <stdlib.h>

#include <exception>

#include "bench/generate.h"

int main(int argc, char **argv)
{
    if (argc != 4) {
        fprintf(stderr, "usage: bench_generate <path> <LAD sections> <aliases per LAD>\n");
        return 2;
    }
    try {
        const bench::IniShape shape{atoi(argv[2]), atoi(argv[3])};
        bench::writeFile(argv[1], bench::breloIni(shape));
        printf("%d\n", bench::recordCount(shape));
    } catch (const std::exception &failure) {
        fprintf(stderr, "%s\n", failure.what());
        return 1;
    }
    return 0;
}
