/* Prints the resource table of brelo.ini as the library hands it out. */
#include <stdio.h>
#include <stdlib.h>

#include <tuxanw64.h>

int main(void)
{
    ResourceRecord none;
    uint16_t size = 0;
    uint16_t code = LitTableResources(&none, &size); /* size 0: copies nothing, tells the size */
    if (code != TUXAN_OK) {
        fprintf(stderr, "brelo.ini refused: code 0x%04X\n", code);
        return 1;
    }
    ResourceRecord *records = malloc(size > 0 ? size : 1);
    code = LitTableResources(records, &size); /* in: the buffer size; out: the table size */
    for (size_t i = 0; code == TUXAN_OK && i < size / sizeof *records; ++i)
        printf("%-8s resource %-8s channel %.4s PAD %u LAD %u\n", records[i].name, records[i].resourceName,
               records[i].channelIndex, records[i].pad, records[i].lad);
    free(records);
    return code == TUXAN_OK ? 0 : 1;
}
