/*
 * Builds the benchmarks' input files as text in memory and writes text to disk. The ini generator
 * appends sections and keys through two small helpers, while one running serial number names the
 * LADs across all channels and PADs and decides when the file is complete. The two XML generators
 * put their values into fixed log4c markup. The text depends on the arguments alone, with no clock
 * or random source, so runs with the same arguments measure the same bytes.
 */
#include "bench/generate.h"

#include <stdio.h>

#include <fstream>
#include <stdexcept>

#include "support/table_caps.h"

namespace bench {

namespace {

// Channels take these in turn, so a file with a single channel names only the first and leaves two
// protocols unused.
constexpr int kProtocols = 3;

std::string number(long value) { return std::to_string(value); }

// "PREFIX" followed by the serial in five digits: 8 characters.
std::string name(const char *prefix, int serial)
{
    // A three-letter prefix, five digits and the terminator take 9 of the 16 bytes. The serial
    // wraps at 100000, so LAD 100000 is named RES00000 again.
    char text[16];
    snprintf(text, sizeof text, "%s%05d", prefix, serial % 100000);
    return text;
}

// The leading CR LF leaves a blank line before each header.
void section(std::string &text, const std::string &title) { text += "\r\n[" + title + "]\r\n"; }

// The value is written as given, without quoting, so it must not contain a line end.
void key(std::string &text, const char *name, const std::string &value)
{
    text += name;
    text += '=';
    text += value;
    text += "\r\n";
}

} // namespace

// Each LAD gives one record for itself and one for each alias: 20 LADs with one alias make 40. The
// result stops at the table's capacity, even where the generated file describes more.
int recordCount(const IniShape &shape)
{
    long records = static_cast<long>(shape.lads) * (1 + shape.aliasesPerLad);
    return records > kResourceCap ? kResourceCap : static_cast<int>(records);
}

std::string breloIni(const IniShape &shape)
{
    const int ladsPerChannel = shape.ladsPerPad * shape.padsPerChannel;
    // Rounds up, so that a partly filled last channel is counted: 20000 LADs at 256 per channel
    // give 79.
    const int channels = (shape.lads + ladsPerChannel - 1) / ladsPerChannel;
    if (shape.lads < 1 || shape.ladsPerPad < 1 || shape.ladsPerPad > 255 || shape.padsPerChannel < 1 ||
        shape.padsPerChannel > 255 || channels > 255 || shape.aliasesPerLad < 0 || shape.aliasesPerLad > 255)
        throw std::invalid_argument("brelo.ini shape out of range");

    std::string text = "; brelo.ini generated for the benchmarks\r\n"
                       "; " +
                       number(shape.lads) + " LAD sections, " + number(shape.aliasesPerLad) + " alias(es) each\r\n";
    section(text, "DIR");
    key(text, "DirEXE", "C:\\Program Files\\Lumentarvio\\Brelo\\bin");
    section(text, "CONFIG");
    key(text, "NbCanaux", number(channels));
    key(text, "NbRetryNP", "8");
    key(text, "TempoRetryNP", "250");
    for (int p = 1; p <= kProtocols; ++p) {
        section(text, "Protocole" + number(p));
        key(text, "NomLib", "brlproto" + number(p) + ".dll");
    }

    // Counts the LADs written so far in the whole file; what is left for a channel or a PAD is
    // derived from it.
    int serial = 0;
    for (int c = 1; c <= channels; ++c) {
        const int left = shape.lads - serial;
        // The last channel takes the remainder. With 20000 LADs at 32 x 8, 78 channels hold 19968
        // and the 79th gets 32, in a single PAD.
        const int ladsHere = left < ladsPerChannel ? left : ladsPerChannel;
        const int pads = (ladsHere + shape.ladsPerPad - 1) / shape.ladsPerPad;
        const std::string channel = "Canal" + number(c);
        text += "\r\n; channel " + number(c) + "\r\n";
        section(text, channel);
        // The channel settings cycle with the channel number, so that channels differ: this one
        // runs 2, 3, 4, 1 and the protocol 1, 2, 3.
        key(text, "Tcanal", number(1 + c % 4));
        key(text, "Index", number(c % 100));
        key(text, "Protocole", number(1 + (c - 1) % kProtocols));
        key(text, "Tconnexion", number(c % 3));
        key(text, "NbPAD", number(pads));
        for (int j = 1; j <= pads; ++j) {
            const int left2 = shape.lads - serial;
            // The count written to NbLAD and the sections written below both come from this value,
            // so they agree even in a short last PAD.
            const int ladsInPad = left2 < shape.ladsPerPad ? left2 : shape.ladsPerPad;
            const std::string pad = channel + ".PAD" + number(j);
            section(text, pad);
            key(text, "PAD", number(j % 256));
            key(text, "NbLAD", number(ladsInPad));
            // k restarts at 1 in each PAD, as the section titles need, while serial runs on.
            for (int k = 1; k <= ladsInPad; ++k, ++serial) {
                section(text, pad + ".LAD" + number(k));
                // Wraps to 0 after 255. A PAD holds at most 255 LADs with consecutive serials, so
                // no value repeats within one PAD.
                key(text, "LAD", number(serial % 256));
                key(text, "NomLAD", name("RES", serial));
                key(text, "NbAlias", number(shape.aliasesPerLad));
                // Odd aliases are named ALI and even ones ALT, with the LAD's own serial: serial 7
                // has ALI00007, then ALT00007.
                for (int m = 1; m <= shape.aliasesPerLad; ++m)
                    key(text, ("NomAlias" + number(m)).c_str(), name(m % 2 ? "ALI" : "ALT", serial));
            }
        }
    }
    return text;
}

// The path serves both as the appender's name and as the category's reference to it, so the two
// must stay identical for log4c to link them. Priority and path go in unescaped and must hold no
// character that XML reserves.
std::string traceConfig(std::string_view priority, std::string_view logPath, long fileSize, int backups)
{
    // A string_view cannot be joined to a std::string with +, hence the copy.
    std::string path(logPath);
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
           "<!DOCTYPE log4c SYSTEM \"\">\n"
           "<log4c version=\"1.2.1\">\n"
           "  <config>\n"
           "    <bufsize>0</bufsize>\n"
           "    <debug level=\"0\"/>\n"
           "    <nocleanup>0</nocleanup>\n"
           "    <nbmaxfile>" +
           number(backups) +
           "</nbmaxfile>\n"
           "    <filesize>" +
           number(fileSize) +
           "</filesize>\n"
           "    <indentation type=\"\\t\"/>\n"
           "  </config>\n"
           "  <category name=\"TUXAN\" priority=\"" +
           std::string(priority) + "\" appender=\"" + path +
           "\"/>\n"
           "  <appender name=\"" +
           path +
           "\" type=\"stream\" layout=\"dated\"/>\n"
           "  <layout name=\"dated\" type=\"dated\"/>\n"
           "</log4c>\n";
}

// The result is at least the size asked for, never cut to it: the last module block is finished
// and the root closed, so the document stays well formed.
std::string largeXml(size_t bytes)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                       "<!DOCTYPE log4c SYSTEM \"\">\n"
                       "<!-- A large logging configuration generated for the benchmarks -->\n"
                       "<log4c version=\"1.2.1\">\n"
                       "  <config>\n"
                       "    <bufsize>0</bufsize>\n"
                       "    <nbmaxfile>3</nbmaxfile>\n"
                       "    <filesize>1000000</filesize>\n"
                       "  </config>\n";
    // The size is tested before each block. A size smaller than the heading gives no module at
    // all, only the heading and the closing tag.
    for (int i = 0; text.size() < bytes; ++i) {
        const std::string n = number(i);
        // The number makes each block's names unique and ties its elements together: category 5
        // refers to appender module5.log, which refers to layout dated5 and policy size5.
        // Comments, both kinds of quotes and element text give the reader varied syntax.
        text += "  <!-- module " + n +
                ": its category, appender and layout -->\n"
                "  <category name=\"brelo.module" +
                n +
                ".traces\" priority=\"debug\"\n"
                "            appender=\"C:\\ProgramData\\lumentarvio\\brelo\\module" +
                n +
                ".log\"/>\n"
                "  <appender name=\"C:\\ProgramData\\lumentarvio\\brelo\\module" +
                n +
                ".log\" type=\"stream\"\n"
                "            layout='dated' rollingpolicy=\"size" +
                n +
                "\"/>\n"
                "  <layout name=\"dated" +
                n +
                "\" type=\"dated\"/>\n"
                "  <rollingpolicy name=\"size" +
                n +
                "\" type=\"sizewin\" maxsize=\"1048576\" maxnum=\"5\"/>\n"
                "  <note id=\"n" +
                n + "\">Trace of module " + n + " kept for the support team</note>\n";
    }
    text += "</log4c>\n";
    return text;
}

// Creates missing parent directories and replaces an existing file. Binary mode keeps each CR LF
// as generated.
void writeFile(const fs::path &path, std::string_view content)
{
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // A failed open or write leaves the stream in error, and the flush brings out errors still
    // held back by buffering, so this one test covers all three.
    if (!out.flush())
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace bench
