// Looking texts up in the compiled catalogues (GNU .mo files: a header, then
// two tables of (length, offset) pairs, the texts sorted as strcmp sorts them).
#include "tools/messages.h"

#include <cstdint>
#include <cstring>

#include "platform/platform.h"
#include "platform/host/environment.h"

// chooseLanguage settles one language and its catalogue in file-wide state, which tr, say and
// trPlural read afterwards; texts fetched before it runs come out in English. A lookup is a binary
// search over the catalogue's sorted originals, and a text without a translation falls back to the
// English written in the code. Offsets taken from a catalogue are checked against its size, so a
// bad one yields zero or an empty text. say and trPlural finish by putting their values into the
// numbered placeholders.
extern const unsigned char kCatalogueBytesFr[];
extern const size_t kCatalogueSizeFr;

namespace {

constexpr uint32_t kMagic = 0x950412DE;
constexpr const char *kLanguages[] = {"en", "fr"};

const Catalogue *g_catalogue = nullptr; // null: English
std::string g_language = "en";

uint32_t word(const Catalogue &catalogue, size_t offset)
{
    // Subtracting after the first test cannot wrap, whereas offset + 4 could.
    if (offset > catalogue.size || catalogue.size - offset < 4)
        return 0;
    const unsigned char *b = catalogue.bytes + offset;
    // The top byte is made unsigned before the shift: as an int, a byte of 0x80 or more moved up
    // by 24 would reach the sign bit.
    const uint32_t little = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    const uint32_t big = b[3] | (b[2] << 8) | (b[1] << 16) | (static_cast<uint32_t>(b[0]) << 24);
    // The file's own byte order, told by its magic number.
    const unsigned char *m = catalogue.bytes;
    const bool bigEndian = catalogue.size >= 4 && m[0] == 0x95 && m[1] == 0x04 && m[2] == 0x12 && m[3] == 0xDE;
    return bigEndian ? big : little;
}

// The least size covers the header words read elsewhere: the count at 8, the originals table at
// 12, the translations table at 16.
bool valid(const Catalogue &catalogue) { return catalogue.size >= 28 && word(catalogue, 0) == kMagic; }

// The text at `table`'s entry `index`: its bytes, or empty when out of bounds.
std::string_view stringAt(const Catalogue &catalogue, uint32_t table, size_t index)
{
    // An entry takes 8 bytes, length then offset: entry 3 of a table at 28 has its length at 52
    // and its offset at 56.
    const size_t at = table + index * 8;
    const uint32_t length = word(catalogue, at);
    const uint32_t offset = word(catalogue, at + 4);
    // With size 100 and offset 90, a length of 9 passes and 10 does not. The extra byte matters
    // because tr hands out the bare pointer as a C string.
    if (offset > catalogue.size || catalogue.size - offset <= length) // its NUL follows
        return {};
    return {reinterpret_cast<const char *>(catalogue.bytes) + offset, length};
}

// The translation of `key` (for a plural, "one\0many"), or empty.
std::string_view lookUp(const Catalogue &catalogue, std::string_view key)
{
    const size_t count = catalogueCount(catalogue);
    const uint32_t originals = word(catalogue, 12);
    const uint32_t translations = word(catalogue, 16);
    // The search goes by the singular alone, since the sorting stops at the NUL inside a plural
    // entry.
    const std::string_view first = key.substr(0, key.find('\0'));
    size_t low = 0;
    size_t high = count;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        const std::string_view original = stringAt(catalogue, originals, middle);
        const std::string_view head = original.substr(0, original.find('\0'));
        const int order = std::strncmp(head.data(), first.data(), std::min(head.size(), first.size()));
        // When the shared length is equal the shorter text sorts first, as in strcmp: "file" comes
        // before "file name".
        const int compared = order != 0 ? order : head.size() < first.size() ? -1 : head.size() > first.size() ? 1 : 0;
        // The whole key must match, plural included: tr given the singular of a plural entry finds
        // nothing and stays in English.
        if (compared == 0)
            return original == key ? stringAt(catalogue, translations, middle) : std::string_view();
        if (compared < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return {};
}

// Stops at the first character that is not an ASCII letter, so "fr_FR.UTF-8" and "FR-ca" both give
// "fr".
std::string lowerLetters(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            break;
        out += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return out;
}

} // namespace

std::span<const Catalogue> catalogues()
{
    static const Catalogue kCatalogues[] = {{"fr", kCatalogueBytesFr, kCatalogueSizeFr}};
    return kCatalogues;
}

size_t catalogueCount(const Catalogue &catalogue) { return valid(catalogue) ? word(catalogue, 8) : 0; }

std::pair<std::string_view, std::string_view> catalogueEntry(const Catalogue &catalogue, size_t index)
{
    // The two tables run in parallel, one index for a text and its translation. The index must be
    // below catalogueCount; it is not checked here.
    return {stringAt(catalogue, word(catalogue, 12), index), stringAt(catalogue, word(catalogue, 16), index)};
}

std::span<const char *const> toolLanguages() { return kLanguages; }

std::string toolLanguageOf(std::string_view name)
{
    // These locale names must be caught first: cut down to letters they would give "c" or "posix",
    // which match no language.
    if (name == "C" || name == "POSIX" || name.starts_with("C."))
        return "en";
    const std::string language = lowerLetters(name);
    for (const char *known : kLanguages)
        if (language == known)
            return language;
    return "";
}

void chooseLanguage(std::string_view requested)
{
    // A requested language the tool does not speak counts as none, and the search goes on.
    std::string language = requested.empty() ? "" : toolLanguageOf(requested);
    if (language.empty()) {
        if (const char *list = platform().getenv("LANGUAGE")) {
            std::string_view rest = list;
            // In "de:fr:en", de gives nothing and fr is taken; en is not looked at.
            while (language.empty() && !rest.empty()) {
                const size_t end = rest.find(':');
                language = toolLanguageOf(rest.substr(0, end));
                rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
            }
        }
    }
    if (language.empty())
        language = toolLanguageOf(platform_user_language());
    g_language = language.empty() ? "en" : language;
    // Cleared first, so that a second call that picks English does not keep the earlier catalogue.
    g_catalogue = nullptr;
    for (const Catalogue &catalogue : catalogues())
        if (g_language == catalogue.language && valid(catalogue))
            g_catalogue = &catalogue;
}

// The view points into g_language, so it does not outlast the next chooseLanguage.
std::string_view languageInForce() { return g_language; }

const char *tr(const char *text)
{
    // The empty text is the key of a .mo file's header, which would otherwise be printed as a
    // translation.
    if (g_catalogue == nullptr || text == nullptr || text[0] == '\0')
        return text;
    const std::string_view translation = lookUp(*g_catalogue, text);
    return translation.empty() ? text : translation.data();
}

std::string fillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Inserted values are not scanned again, so a value holding "{2}" is printed as it is. In
        // "{{3}}" the outer braces are copied and the value lands between them.
        if (text[i] == '{' && i + 2 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9' && text[i + 2] == '}') {
            const size_t n = static_cast<size_t>(text[i + 1] - '1');
            if (n < values.size()) {
                out += *(values.begin() + n);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string say(const char *text, std::initializer_list<std::string_view> values)
{
    return fillPlaceholders(tr(text), values);
}

std::string trPlural(const char *one, const char *many, unsigned long long count)
{
    const std::string number = std::to_string(count);
    if (g_catalogue != nullptr) {
        std::string key = one;
        key += '\0';
        key += many;
        const std::string_view forms = lookUp(*g_catalogue, key);
        if (!forms.empty()) {
            // French: one for 0 and 1, the other from 2 on.
            const size_t nul = forms.find('\0');
            // A translation without a NUL has one form, used for every count.
            const std::string_view form = count > 1 && nul != std::string_view::npos ? forms.substr(nul + 1)
                                                                                       : forms.substr(0, nul);
            return fillPlaceholders(form, {number});
        }
    }
    // English takes the singular for 1 only, so 0 gets the plural here.
    return fillPlaceholders(count == 1 ? one : many, {number});
}
