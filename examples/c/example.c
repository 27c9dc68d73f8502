/* Prints the resource table of brelo.ini as the library hands it out (C89). */
#include <stdio.h>
#include <stdlib.h>

#include <tuxanw64.h>

int main(void)
{
    ResourceRecord none;
    ResourceRecord *records;
    uint16_t size = 0;
    uint16_t code;
    size_t i;

    code = LitTableResources(&none, &size); /* size 0: copies nothing, tells the size */
    if (code != TUXAN_OK) {
        fprintf(stderr, "brelo.ini refused: code 0x%04X\n", (unsigned)code);
        return 1;
    }
    records = (ResourceRecord *)malloc(size > 0 ? size : 1);
    if (records == NULL)
        return 1;
    code = LitTableResources(records, &size); /* in: the buffer size; out: the table size */
    for (i = 0; code == TUXAN_OK && i < size / sizeof *records; ++i)
        printf("%-8s resource %-8s channel %.4s PAD %u LAD %u\n", records[i].name, records[i].resourceName,
               records[i].channelIndex, (unsigned)records[i].pad, (unsigned)records[i].lad);
    free(records);
    return code == TUXAN_OK ? 0 : 1;
}
