// The rules the library and the tool share.
#include "support/rules.h"

#include <string.h>

#include <atomic>
#include <string_view>

#include "platform/platform.h"
#include "support/ascii.h"
#include "support/diag.h"
#include "support/helpers.h"

namespace {

constexpr size_t kPathSize = 260; // paths hold at most 259 characters

// A path assembled piece by piece in a fixed buffer; once a piece does not
// fit the path is lost for good, never cut into the name of another file.
class PathBuilder {
public:
    void append(std::string_view piece)
    {
        if (piece.empty() || overflowed)
            return;
        // One byte has to stay free for the NUL: with 250 characters held, 10 bytes remain and a
        // piece of at most 9 fits. Since length never passes 259, the subtraction cannot wrap.
        if (piece.size() >= sizeof text - length) {
            overflowed = true;
            return;
        }
        memcpy(text + length, piece.data(), piece.size());
        length += piece.size();
        text[length] = '\0';
    }
    void appendSeparator()
    {
        if (length == 0 || text[length - 1] != '\\')
            append("\\");
    }
    // The path, or null when it could not be held whole.
    const char *path() const { return overflowed ? nullptr : text; }

private:
    char text[kPathSize] = {};
    size_t length = 0;
    bool overflowed = false;
};

// An unset variable and an empty one both come back as an empty view, which append() skips. The
// view borrows getenv's pointer and owns nothing.
std::string_view variable(const char *name)
{
    const char *value = platform().getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

// Copies `text` whole into `size` bytes, the rest zero-filled; false, and
// nothing copied, when it does not fit.
bool copyWhole(char *destination, size_t size, const char *text)
{
    size_t length = strlen(text);
    if (length >= size)
        return false;
    // Clearing the whole buffer also supplies the terminator, because length is below size here.
    memset(destination, 0, size);
    memcpy(destination, text, length);
    return true;
}

} // namespace

bool opensForReading(const char *path)
{
    FILE *file = platform().fopen(path, "r");
    if (!file)
        return false;
    platform().fclose(file);
    return true;
}

ConfigTrust configFileTrust(const char *path, PlatformFileOwnership *facts)
{
    // Zeroed so that `facts` holds defined values on the failure path too, where configTrustReason
    // may still read them.
    PlatformFileOwnership told{};
    if (platform().fileOwnership(path, &told) != 0) {
        if (facts)
            *facts = told;
        return ConfigTrust::kUnknown;
    }
    if (facts)
        *facts = told;
    // Ownership is judged before write access, so a file that is both foreign and writable by
    // everyone is reported as foreign.
    if (told.owner == kOwnerOther)
        return ConfigTrust::kForeignOwner;
    return told.writableByAll ? ConfigTrust::kWritableByAll : ConfigTrust::kTrusted;
}

void configTrustReason(ConfigTrust trust, const PlatformFileOwnership &facts, char *text, size_t size)
{
    if (size == 0)
        return;
    const char *owner = facts.ownerName[0] ? facts.ownerName : "an unknown user";
    switch (trust) {
    case ConfigTrust::kTrusted:
        text[0] = '\0';
        break;
    case ConfigTrust::kForeignOwner:
        platform_snprintf(text, size, "%s owned by %s, neither an administrator nor this process's user",
                          facts.throughLink ? "it is a link" : "it is", owner);
        break;
    case ConfigTrust::kWritableByAll:
        platform_snprintf(text, size, "everyone may write it");
        break;
    case ConfigTrust::kUnknown:
        platform_snprintf(text, size, "its owner and access list cannot be read");
        break;
    }
}

bool configFileTrusted(const char *path, ConfigFileKind kind)
{
    PlatformFileOwnership facts{};
    const ConfigTrust trust = configFileTrust(path, &facts);
    if (trust == ConfigTrust::kTrusted)
        return true;
    // Once per process for each kind of file: a start-up retried at every
    // call must not repeat it.
    static std::atomic<bool> told[2];
    // exchange() returns the previous flag, so when several threads get here together just one of
    // them reports. The kind is the index, so `told` needs a slot for each ConfigFileKind.
    if (!told[static_cast<int>(kind)].exchange(true)) {
        char reason[200];
        configTrustReason(trust, facts, reason, sizeof reason);
        sd_error("file %s not used: %s", path, reason);
    }
    return false;
}

PathExpansion expandConfiguredPath(const char *text, char *path, size_t size)
{
    if (size == 0)
        return PathExpansion::kTooLong;
    path[0] = '\0';
    // Null text shares the result of text that does not fit, and `path` is already empty by then.
    // A length equal to `size` is refused too, as the NUL would have no room.
    if (!text || strlen(text) >= size)
        return PathExpansion::kTooLong;
    memcpy(path, text, strlen(text) + 1);
    return sd_expand_path(path, size) == 0 ? PathExpansion::kExpanded : PathExpansion::kUnexpanded;
}

void locateConfigFile(char *path, size_t size)
{
    // The tests below run in a deliberate order: the path must be whole before it is opened, and
    // it must open before its trust is asked, so that an absent file does not log an error. If the
    // copy into `path` fails, the fallback is tried as well.
    PathBuilder machineWide;
    machineWide.append(variable("ALLUSERSPROFILE"));
    machineWide.appendSeparator();
    machineWide.append("lumentarvio\\brelo\\");
    machineWide.append("brelo.ini");
    // A file that another user could have put or changed there is as one
    // that is not there.
    if (machineWide.path() && opensForReading(machineWide.path()) &&
        configFileTrusted(machineWide.path(), ConfigFileKind::kBreloIni) && copyWhole(path, size, machineWide.path()))
        return;

    PathBuilder fallback;
    fallback.append(variable("HOMEDRIVE"));
    fallback.append(variable("HOMEPATH"));
    std::string_view windir = variable("WINDIR");
    // Dropping two characters removes the drive: with HOMEDRIVE "C:", HOMEPATH "\Users\x" and
    // WINDIR "C:\Windows" the result is "C:\Users\x\Windows\brelo.ini". The size test is needed
    // because substr throws when the start lies past the end.
    fallback.append(windir.size() >= 2 ? windir.substr(2) : std::string_view());
    fallback.appendSeparator();
    fallback.append("brelo.ini");
    if (!fallback.path() || !copyWhole(path, size, fallback.path()))
        memset(path, 0, size);
}

int32_t configDecimal(const char *text)
{
    if (!text)
        return 0;
    const char *p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Once the value exceeds INT32_MAX further digits are read but not added, so it stays at
        // or below 21474836479 and the 64-bit arithmetic cannot overflow. "-2147483648" still
        // comes out exact, since its last digit is added while the value is 214748364.
        if (value <= INT32_MAX)
            value = value * 10 + (*p - '0');
    }
    if (negative)
        value = -value;
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void indentationUnit(const char *written, char *unit)
{
    size_t out = 0;
    for (size_t in = 0; written[in]; ++in) {
        // Looking one character ahead is within bounds, as the NUL at worst is read. Two
        // backslashes and a "t" give one backslash and a TAB, because the first backslash is not
        // followed by "t".
        if (written[in] == '\\' && written[in + 1] == 't') {
            unit[out++] = '\t';
            ++in;
        } else {
            unit[out++] = written[in];
        }
    }
    unit[out] = '\0';
}

bool backupName(const char *path, int number, char *name, size_t nameSize)
{
    if (number < 1 || number > kMaxBackups)
        return false;
    const char *dot = strrchr(path, '.');
    if (!dot)
        return false;
    size_t pathLength = strlen(path);
    size_t stem = static_cast<size_t>(dot - path);
    // The digit and ".bak" end at stem + 5, which can lie past the end of the path or before it.
    // "C:\a.log" has stem 4 and grows from 8 to 9 characters as "C:\a1.bak"; "trace.logfile" keeps
    // its 13 and becomes "trace1.bakile".
    size_t length = pathLength > stem + 5 ? pathLength : stem + 5;
    if (length + 1 > nameSize || length > kPathSize - 1)
        return false;
    memcpy(name, path, pathLength);
    name[stem] = static_cast<char>('0' + number);
    memcpy(name + stem + 1, ".bak", 4);
    name[length] = '\0';
    return true;
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int upperHexValue(char c) { return c >= 'a' && c <= 'f' ? -1 : asciiHexValue(c); }

// Whether `text` begins with "\x" and two upper-case hexadecimal digits.
bool startsWithEscape(const char *text)
{
    // The tests stop at the first mismatch, so a text that ends early is not read past its NUL.
    return text[0] == '\\' && text[1] == 'x' && upperHexValue(text[2]) >= 0 && upperHexValue(text[3]) >= 0;
}

// The cast matters where char is signed: without it, bytes from 0x80 up would be negative and
// count as control characters.
bool needsEscape(const char *at) { return isControl(static_cast<unsigned char>(*at)) || startsWithEscape(at); }

// Whether any of the eight bytes of `word` may need an escape: a control
// character or a backslash. Every trace line is scanned, eight bytes at a
// time, and almost none has either.
constexpr uint64_t kEachByte = 0x0101010101010101ull;
constexpr uint64_t kHighBits = 0x8080808080808080ull;
// Subtracting 1 from a zero byte borrows and sets its high bit, while ~word discards bytes that
// had that bit already. A borrow may also mark the byte above a zero one, so the result tells
// whether there is a zero byte, not where. XOR with a repeated character turns a search for that
// character into this test.
constexpr uint64_t hasZeroByte(uint64_t word) { return (word - kEachByte) & ~word & kHighBits; }
constexpr bool mayNeedEscape(uint64_t word)
{
    const uint64_t below20 = (word - 0x20 * kEachByte) & ~word & kHighBits; // a byte under 0x20
    return (below20 | hasZeroByte(word ^ (0x7F * kEachByte)) | hasZeroByte(word ^ ('\\' * kEachByte))) != 0;
}

} // namespace

bool traceTextNeedsEscape(const char *text)
{
    if (!text)
        return false;
    const size_t length = strlen(text);
    size_t at = 0;
    // A hit leaves `at` at the start of the word, so the byte loop examines that word again and
    // then everything after it. Most hits are expected to be plain backslashes, which need no
    // escape. An escape that straddles two words is found by its backslash.
    for (uint64_t word; at + sizeof word <= length; at += sizeof word) {
        memcpy(&word, text + at, sizeof word);
        if (mayNeedEscape(word))
            break;
    }
    for (; at < length; ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if ((isControl(c) || c == '\\') && needsEscape(text + at))
            return true;
    }
    return false;
}

size_t escapeTraceText(const char *text, char *out, size_t size)
{
    if (!text || size == 0)
        return 0;
    size_t length = 0;
    for (const char *at = text; *at; ++at) {
        const unsigned char c = static_cast<unsigned char>(*at);
        if (!needsEscape(at)) {
            if (length + 1 >= size)
                break;
            out[length++] = static_cast<char>(c);
            continue;
        }
        // Four characters and the NUL must fit, so an escape at the start needs a `size` of 5. For
        // "\xAB" just the backslash is replaced; "xAB" then passes through as ordinary characters.
        if (length + 4 >= size)
            break;
        out[length++] = '\\';
        out[length++] = 'x';
        out[length++] = kHexDigits[c >> 4];
        out[length++] = kHexDigits[c & 0xF];
    }
    out[length] = '\0';
    return length;
}

size_t unescapeTraceText(char *text)
{
    if (!text)
        return 0;
    size_t length = 0;
    for (const char *at = text; *at;) {
        if (startsWithEscape(at)) {
            // Writing never overtakes reading, since four bytes shrink to one. The decoded byte is
            // not examined again, so "\x5CxAB" becomes "\xAB" and is not decoded a second time
            // into byte 0xAB.
            text[length++] = static_cast<char>(upperHexValue(at[2]) << 4 | upperHexValue(at[3]));
            at += 4;
        } else {
            text[length++] = *at++;
        }
    }
    text[length] = '\0';
    return length;
}
