// The tool's texts in the user's language, from the catalogues compiled into
// the tool (tools/po/*.po). A text is marked where it is written, in English,
// and translated where it is printed:
//   tr("cannot read the file")                      a text alone
//   say("cannot read {1} or any of its backups", {path})
//                                                   with its values in place of {1}..{9}
//   trPlural("{1} channel", "{1} channels", n)      by number
//   N_("...")                                       marked only (a table's text), translated at use with tr()
//   verbatim("...")                                 words that are never translated
// xgettext extracts these four (see tools/CMakeLists.txt). What the library
// writes (its French trace), JSON keys, finding kinds and codes are never
// marked: they read the same in every language.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#define N_(text) text

// A text that reads as words but is not for translation (a command line, the
// library's own French, a format the trace is read by): named so, so that the
// check for unmarked texts passes it by.
constexpr const char *verbatim(const char *text) { return text; }

// Sets the language in force: `requested` (--lang) when given, else the first
// language of LANGUAGE that has a catalogue (or is English), else the
// system's. Until then, and where no catalogue answers, English.
void chooseLanguage(std::string_view requested);
// The language in force: "en", or the code of a catalogue ("fr").
std::string_view languageInForce();
// The languages the tool speaks, English first.
std::span<const char *const> toolLanguages();
// The language a name such as "fr_FR.UTF-8", "fr-FR" or "fr" stands for, when
// the tool speaks it; empty otherwise ("C" and "POSIX" stand for English).
std::string toolLanguageOf(std::string_view name);

const char *tr(const char *text);
std::string say(const char *text, std::initializer_list<std::string_view> values);
std::string trPlural(const char *one, const char *many, unsigned long long count);

// `text` with {1}..{9} replaced by `values` (a {n} without its value is kept).
std::string fillPlaceholders(std::string_view text, std::initializer_list<std::string_view> values);

// One compiled catalogue: a GNU .mo file's bytes.
struct Catalogue {
    const char *language;
    const unsigned char *bytes;
    size_t size;
};
// The catalogues compiled into the tool.
std::span<const Catalogue> catalogues();
// Each (text, translation) pair of `catalogue` (its header left out), in order.
template <typename Each> void forEachTranslation(const Catalogue &catalogue, Each each);

// ---- below: for the template ----
size_t catalogueCount(const Catalogue &catalogue);
std::pair<std::string_view, std::string_view> catalogueEntry(const Catalogue &catalogue, size_t index);

template <typename Each> void forEachTranslation(const Catalogue &catalogue, Each each)
{
    for (size_t i = 0; i < catalogueCount(catalogue); ++i) {
        const auto [text, translation] = catalogueEntry(catalogue, i);
        if (!text.empty())
            each(text, translation);
    }
}
