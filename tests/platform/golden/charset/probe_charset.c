/* probe_charset.c - how the system turns Unicode text into code page 1252.
 *
 * Build:  x86_64-w64-mingw32-gcc -O0 -Wall -o probe_charset.exe probe_charset.c
 * Run:    wine probe_charset.exe cases.tsv OUTDIR
 *
 * Writes two files into OUTDIR (which must exist):
 *
 * cp1252.tsv  WideCharToMultiByte(1252, 0, ...) of every UTF-16 unit from
 *             0000 to FFFF alone (surrogates included), the default flags and
 *             default character.  Only units whose answer is not '?' are
 *             listed, as runs: "first  last  byte  kind", hex, where unit
 *             first+i gives byte+i.  kind is "exact" when code page 1252 turns
 *             the byte back into the same unit, else "best" (a best-fit
 *             neighbour).
 *
 * expected.tsv  every case of cases.tsv, answered by GetPrivateProfileStringA
 *             and GetPrivateProfileIntA from a file holding the case's text.
 *
 * cases.tsv, one case per line, 4 tab-separated fields:
 *   encoding  text  section  key
 *   encoding  utf8 (a UTF-8 byte-order mark), utf16le or utf16be (that mark)
 *   text      the file after its mark: ASCII as itself, and the escapes
 *             \\ \t \r \n, \uXXXX (a unit or code point of the BMP, written
 *             in the file's encoding; a lone surrogate only in UTF-16),
 *             \UXXXXXX (a code point past the BMP), \xHH (a raw byte: broken
 *             UTF-8, or half a UTF-16 unit).
 *   section, key  the query, bytes in code page 1252 with the escapes
 *             \\ \t \xHH; a field that is exactly \N is a NULL pointer.
 * Lines that are empty or start with '#' are skipped.
 *
 * expected.tsv repeats the 4 fields, then
 *   ret    GetPrivateProfileStringA(section, key, "(none)", buf, 256, path)
 *   value  its buffer up to `ret`, escaped: \\ \t \n \r \0, \xHH outside
 *          0x20..0x7E
 *   int    GetPrivateProfileIntA(section, key, -7, path), as a signed int
 *          ("-" when section or key is NULL)
 *
 * Before writing anything the probe checks what the profile reading does
 * with a file of every unit (bar NUL, CR, LF and surrogates) in each of the
 * three encodings, and whether a whole string converts as its units one by
 * one; it reports every difference on stderr and exits with 1.
 */
#include <windows.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned char table[0x10000];

static int hexval(int c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static unsigned long hexn(const char *s, int n)
{
    unsigned long v = 0;
    for (int i = 0; i < n; i++) {
        if (hexval(s[i]) < 0) return (unsigned long)-1;
        v = v * 16 + (unsigned long)hexval(s[i]);
    }
    return v;
}

/* An output file's bytes. */
struct bytes { unsigned char *p; size_t n, cap; };

static void add(struct bytes *b, unsigned char c)
{
    if (b->n == b->cap) {
        b->cap = b->cap ? b->cap * 2 : 256;
        b->p = realloc(b->p, b->cap);
        if (!b->p) { fputs("out of memory\n", stderr); exit(2); }
    }
    b->p[b->n++] = c;
}

enum encoding { UTF8, UTF16LE, UTF16BE };

static void add_unit(struct bytes *b, enum encoding e, unsigned u)
{
    if (e == UTF16LE) { add(b, (unsigned char)(u & 0xFF)); add(b, (unsigned char)(u >> 8)); }
    else { add(b, (unsigned char)(u >> 8)); add(b, (unsigned char)(u & 0xFF)); }
}

/* A code point in the file's encoding. */
static void add_code(struct bytes *b, enum encoding e, unsigned long c)
{
    if (e != UTF8) {
        if (c >= 0x10000) {
            c -= 0x10000;
            add_unit(b, e, 0xD800 + (unsigned)(c >> 10));
            add_unit(b, e, 0xDC00 + (unsigned)(c & 0x3FF));
        } else {
            add_unit(b, e, (unsigned)c);
        }
    } else if (c < 0x80) {
        add(b, (unsigned char)c);
    } else if (c < 0x800) {
        add(b, (unsigned char)(0xC0 | c >> 6)); add(b, (unsigned char)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        add(b, (unsigned char)(0xE0 | c >> 12)); add(b, (unsigned char)(0x80 | (c >> 6 & 0x3F)));
        add(b, (unsigned char)(0x80 | (c & 0x3F)));
    } else {
        add(b, (unsigned char)(0xF0 | c >> 18)); add(b, (unsigned char)(0x80 | (c >> 12 & 0x3F)));
        add(b, (unsigned char)(0x80 | (c >> 6 & 0x3F))); add(b, (unsigned char)(0x80 | (c & 0x3F)));
    }
}

static void add_mark(struct bytes *b, enum encoding e)
{
    if (e == UTF8) { add(b, 0xEF); add(b, 0xBB); add(b, 0xBF); }
    else add_unit(b, e, 0xFEFF);
}

static int write_file(const char *path, const struct bytes *b)
{
    FILE *f = fopen(path, "wb");
    if (!f || fwrite(b->p, 1, b->n, f) != b->n) { fprintf(stderr, "cannot write %s\n", path); exit(2); }
    return fclose(f);
}

/* The text field of a case, into the file's bytes; 0 when it is malformed. */
static int encode_text(struct bytes *b, enum encoding e, const char *s)
{
    while (*s) {
        if (*s != '\\') { add_code(b, e, (unsigned char)*s++); continue; }
        s++;
        switch (*s) {
        case '\\': add_code(b, e, '\\'); s++; break;
        case 't': add_code(b, e, '\t'); s++; break;
        case 'r': add_code(b, e, '\r'); s++; break;
        case 'n': add_code(b, e, '\n'); s++; break;
        case 'x': {
            unsigned long v = hexn(s + 1, 2);
            if (v > 0xFF) return 0;
            add(b, (unsigned char)v); s += 3; break;
        }
        case 'u': {
            unsigned long v = hexn(s + 1, 4);
            if (v > 0xFFFF || (e == UTF8 && v >= 0xD800 && v <= 0xDFFF)) return 0;
            add_code(b, e, v); s += 5; break;
        }
        case 'U': {
            unsigned long v = hexn(s + 1, 6);
            if (v > 0x10FFFF || v < 0x10000) return 0;
            add_code(b, e, v); s += 7; break;
        }
        default: return 0;
        }
    }
    return 1;
}

/* A query field, in place; NULL for "\N". */
static char *unescape(char *s)
{
    char *r = s, *w = s;
    if (strcmp(s, "\\N") == 0) return NULL;
    while (*r) {
        if (r[0] == '\\' && r[1] == '\\') { *w++ = '\\'; r += 2; }
        else if (r[0] == '\\' && r[1] == 't') { *w++ = '\t'; r += 2; }
        else if (r[0] == '\\' && r[1] == 'x' && hexn(r + 2, 2) <= 0xFF) { *w++ = (char)hexn(r + 2, 2); r += 4; }
        else *w++ = *r++;
    }
    *w = 0;
    return s;
}

static void put_escaped(FILE *out, const unsigned char *p, size_t n)
{
    for (size_t i = 0; i < n; i++) {
        unsigned char c = p[i];
        if (c == '\\') fputs("\\\\", out);
        else if (c == '\t') fputs("\\t", out);
        else if (c == '\n') fputs("\\n", out);
        else if (c == '\r') fputs("\\r", out);
        else if (c == 0) fputs("\\0", out);
        else if (c < 0x20 || c > 0x7E) fprintf(out, "\\x%02X", c);
        else fputc(c, out);
    }
}

static void make_table(void)
{
    for (unsigned u = 0; u < 0x10000; u++) {
        WCHAR w = (WCHAR)u;
        char b[8];
        int n = WideCharToMultiByte(1252, 0, &w, 1, b, sizeof b, NULL, NULL);
        if (n != 1) { fprintf(stderr, "unit %04X gives %d bytes\n", u, n); exit(1); }
        table[u] = (unsigned char)b[0];
    }
}

static int exact(unsigned u)
{
    WCHAR back = 0;
    char b = (char)table[u];
    return MultiByteToWideChar(1252, 0, &b, 1, &back, 1) == 1 && back == u;
}

static void write_table(FILE *out)
{
    fputs("# first\tlast\tbyte\tkind\n", out);
    for (unsigned u = 0; u < 0x10000;) {
        if (table[u] == '?') { u++; continue; }
        unsigned last = u;
        int kind = exact(u);
        while (last + 1 < 0x10000 && table[last + 1] != '?' && table[last + 1] == table[last] + 1 &&
               exact(last + 1) == kind)
            last++;
        fprintf(out, "%04X\t%04X\t%02X\t%s\n", u, last, table[u], kind ? "exact" : "best");
        u = last + 1;
    }
}

/* Every unit but NUL, CR, LF and the surrogates, 256 to a key, read back. */
static int check_whole_plane(const char *dir)
{
    static const char *names[] = {"plane_utf8.ini", "plane_utf16le.ini", "plane_utf16be.ini"};
    int faults = 0;
    WCHAR *all = malloc(0x10000 * sizeof(WCHAR));
    char *converted = malloc(0x10000);
    int count = 0;
    for (unsigned u = 1; u < 0x10000; u++)
        if (!(u >= 0xD800 && u <= 0xDFFF)) all[count++] = (WCHAR)u;
    if (WideCharToMultiByte(1252, 0, all, count, converted, 0x10000, NULL, NULL) != count) {
        fputs("a whole string does not give one byte a unit\n", stderr);
        faults++;
    }
    for (int i = 0; i < count; i++)
        if ((unsigned char)converted[i] != table[all[i]]) {
            fprintf(stderr, "unit %04X: %02X in a string, %02X alone\n", all[i], (unsigned char)converted[i],
                    table[all[i]]);
            faults++;
        }
    for (int e = UTF8; e <= UTF16BE; e++) {
        char path[MAX_PATH];
        struct bytes b = {0};
        snprintf(path, sizeof path, "%s\\%s", dir, names[e]);
        add_mark(&b, (enum encoding)e);
        encode_text(&b, (enum encoding)e, "[S]\r\n");
        for (unsigned high = 0; high < 0x100; high++) {
            char key[16];
            if (high >= 0xD8 && high <= 0xDF) continue;
            snprintf(key, sizeof key, "k%02X=<", high);
            encode_text(&b, (enum encoding)e, key);
            for (unsigned low = 0; low < 0x100; low++) {
                unsigned u = high << 8 | low;
                if (u != 0 && u != '\r' && u != '\n') add_code(&b, (enum encoding)e, u);
            }
            encode_text(&b, (enum encoding)e, ">\r\n");
        }
        write_file(path, &b);
        free(b.p);
        for (unsigned high = 0; high < 0x100; high++) {
            char key[16], want[260], got[1024];
            size_t n = 0;
            if (high >= 0xD8 && high <= 0xDF) continue;
            snprintf(key, sizeof key, "k%02X", high);
            want[n++] = '<';
            for (unsigned low = 0; low < 0x100; low++) {
                unsigned u = high << 8 | low;
                if (u != 0 && u != '\r' && u != '\n') want[n++] = (char)table[u];
            }
            want[n++] = '>';
            DWORD r = GetPrivateProfileStringA("S", key, "(none)", got, sizeof got, path);
            if (r != n || memcmp(got, want, n) != 0) {
                fprintf(stderr, "%s %s: %lu bytes read, %u meant; first difference", names[e], key,
                        (unsigned long)r, (unsigned)n);
                for (size_t i = 0; i < n && i < r; i++)
                    if (got[i] != want[i]) {
                        fprintf(stderr, " at %u: %02X, %02X meant", (unsigned)i, (unsigned char)got[i],
                                (unsigned char)want[i]);
                        break;
                    }
                fputc('\n', stderr);
                faults++;
            }
        }
        DeleteFileA(path);
    }
    free(all);
    free(converted);
    return faults;
}

static void answer_cases(FILE *in, FILE *out, const char *dir)
{
    char line[8192];
    char path[MAX_PATH];
    int row = 0;
    snprintf(path, sizeof path, "%s\\case.ini", dir);
    while (fgets(line, sizeof line, in)) {
        char *f[4], *p = line;
        int n = 0;
        size_t len = strlen(line);
        while (len && (line[len - 1] == '\n' || line[len - 1] == '\r')) line[--len] = 0;
        row++;
        if (!line[0] || line[0] == '#') continue;
        while (n < 4) {
            f[n++] = p;
            p = strchr(p, '\t');
            if (!p) break;
            *p++ = 0;
        }
        if (n != 4 || p) { fprintf(stderr, "cases row %d: 4 fields wanted\n", row); exit(2); }
        fprintf(out, "%s\t%s\t%s\t%s", f[0], f[1], f[2], f[3]);
        enum encoding e = strcmp(f[0], "utf8") == 0 ? UTF8 : strcmp(f[0], "utf16le") == 0 ? UTF16LE : UTF16BE;
        if (e == UTF16BE && strcmp(f[0], "utf16be") != 0) { fprintf(stderr, "cases row %d: encoding\n", row); exit(2); }
        struct bytes b = {0};
        add_mark(&b, e);
        if (!encode_text(&b, e, f[1])) { fprintf(stderr, "cases row %d: text\n", row); exit(2); }
        write_file(path, &b);
        free(b.p);
        char *section = unescape(f[2]), *key = unescape(f[3]);
        char buf[256];
        DWORD r = GetPrivateProfileStringA(section, key, "(none)", buf, sizeof buf, path);
        fprintf(out, "\t%lu\t", (unsigned long)r);
        put_escaped(out, (const unsigned char *)buf, r);
        if (section && key)
            fprintf(out, "\t%d\n", (int)GetPrivateProfileIntA(section, key, -7, path));
        else
            fputs("\t-\n", out);
        DeleteFileA(path);
    }
}

int main(int argc, char **argv)
{
    char path[MAX_PATH];
    FILE *in, *out;
    if (argc != 3) { fputs("usage: probe_charset cases.tsv OUTDIR\n", stderr); return 2; }
    if (GetACP() != 1252) { fprintf(stderr, "the ANSI code page is %u, not 1252\n", GetACP()); return 2; }
    make_table();
    if (check_whole_plane(argv[2]) != 0) return 1;

    snprintf(path, sizeof path, "%s\\cp1252.tsv", argv[2]);
    if (!(out = fopen(path, "wb"))) { perror(path); return 2; }
    write_table(out);
    fclose(out);

    snprintf(path, sizeof path, "%s\\expected.tsv", argv[2]);
    if (!(in = fopen(argv[1], "rb")) || !(out = fopen(path, "wb"))) { perror(argv[1]); return 2; }
    fputs("encoding\ttext\tsection\tkey\tret\tvalue\tint\n", out);
    answer_cases(in, out, argv[2]);
    fclose(in);
    fclose(out);
    return 0;
}
