// The kinds of findings and their help texts.
#include "tools/finding_kinds.h"

#include "tools/messages.h"

namespace {

// Each row holds the kind's name, a title, a help text and a flag. The name stands outside N_
// because findingKind compares it as written: rewording a title or help text is free, but changing
// a name breaks every lookup by the old one. Names must stay unique, since the search stops at the
// first match. The flag is true where the file as a whole gives the library nothing, as with
// "refused", "empty", "xml-syntax" or "missing-file", and false where one part is at fault.
// "no-trace-category" has false, although its text also says that tracing stays off.
const FindingKind kKinds[] = {
    // brelo.ini
    {"refused", N_("The library refuses the configuration"),
     N_("The library refuses to load brelo.ini: every module's call fails with the code given. The finding names the "
     "section, key and value at fault; mend it and lint again."),
     true},
    {"not-a-number", N_("A number that is not one"),
     N_("The library reads a number here and takes the digits the value starts with (or 0): write it in decimal digits "
     "alone."),
     false},
    {"comment-in-value", N_("A ';' inside a value"),
     N_("A ';' after a value does not start a comment: modules receive it and what follows as part of the value. Put "
     "comments on lines of their own."),
     false},
    {"unmatched-quote", N_("A quote without its pair"),
     N_("A value that starts with a quote that never closes keeps the quote: close it or remove it."), false},
    {"value-cut", N_("A value longer than the library reads"),
     N_("The library reads values into buffers of a fixed size: modules receive only the beginning of this one. Shorten "
     "it."),
     false},
    {"unreached", N_("A section or key the library never reads"),
     N_("The library reaches sections and keys through the counts that lead to them (NbCanaux, NbPAD, NbLAD, NbAlias, "
     "the protocol numbers): this one lies past them, and no module sees it."),
     false},
    {"unknown-key", N_("A key the library does not read"),
     N_("The library reads no key of this name in this kind of section, often a misspelling of one it reads: correct "
     "it, or remove it."),
     false},
    {"two-resources", N_("One name for two resources"),
     N_("Two resources carry the same name: a module looking it up finds the first only. Rename one of them."), false},
    {"table-full", N_("More records than the library's tables hold"),
     N_("The resource and protocol tables have a fixed size: the records past it are dropped without an error."),
     false},
    {"repeated-section", N_("A section written twice"),
     N_("The library reads the first section of a name only: the keys of the second are never read. Merge them."),
     false},
    {"before-section", N_("A key before the first section"),
     N_("A key above the first [section] belongs to no section, and the library never reads it."), false},
    {"repeated-key", N_("A key written twice"),
     N_("The library reads the first of two keys of the same name in a section: the second is never read."), false},
    {"utf8-bytes", N_("UTF-8 text in a Windows-1252 file"),
     N_("Modules receive brelo.ini's bytes as Windows-1252 letters: UTF-8 text reaches them as other letters. Save the "
     "file in Windows-1252."),
     false},
    {"no-equals", N_("A line that is neither a key nor a section"),
     N_("A line without '=' (or a section header without its ']') is passed over by the library."), false},
    {"not-windows-1252", N_("A byte that is no Windows-1252 letter"),
     N_("The byte has no letter in Windows-1252, the code page of the modules: write the letter meant."), false},
    {"number-cut", N_("A number wider than its record's field"),
     N_("The library keeps this number in a narrower field of the record: the modules receive what is left of it. Write a number the field holds."),
     false},
    {"index-not-a-number", N_("A channel index that is not a number"),
     N_("The channel index is handed out as written by LitTableResources and as a number by DonneTableRessources, which reads it as 0 when it is none. Write it in digits."),
     false},
    {"same-place", N_("Two resources at one address"),
     N_("Two resources have the same channel, PAD and LAD: the modules receive both at one address. Give one of them its own LAD."),
     false},
    {"broken-header", N_("A section header the library does not read as one"),
     N_("A header without its '[' or ']', with a comment holding ']' after it, or with a NUL byte names no section the library looks for: its keys are read as another section's, or not at all."),
     false},
    {"nul-byte", N_("A NUL byte in a line"),
     N_("A name or value ends at its first NUL byte: the modules receive only what comes before it. Remove it."),
     false},
    {"value-continued", N_("A value that goes on on the next line"),
     N_("A value ends with its line: the line after it, which is no key, is not part of it. Write the value on one line."),
     false},
    // log4crc.xml
    {"root-name", N_("The root element is not the one the library reads"),
     N_("The library reads log4crc.xml only when its root element has the name it expects: otherwise tracing stays "
     "off."),
     true},
    {"version", N_("A version the library refuses"),
     N_("The root element's version attribute names a version the library does not read: tracing stays off."), true},
    {"unknown-element", N_("An element the library does not read"),
     N_("The library passes over elements it does not know: correct its name, or remove it."), false},
    {"missing-name", N_("An element without its name"),
     N_("A category, appender or layout without a name attribute is never used."), false},
    {"unknown-attribute", N_("An attribute the library does not read"),
     N_("The library passes over attributes it does not know: correct its name, or remove it."), false},
    {"unknown-type", N_("A type the library does not have"),
     N_("An appender or layout of a type the library does not have is not made: give it one of the library's types."),
     false},
    {"unused-category", N_("A category the library never traces into"),
     N_("The library traces into one category only: the others are never used."), false},
    {"unknown-priority", N_("A priority the library does not know"),
     N_("Write one of the priority names: DEBUG for everything, ERROR for the errors alone."), false},
    {"bad-additivity", N_("An additivity that is neither true nor false"),
     N_("Write true or false."), false},
    {"undefined-appender", N_("A category's appender that no element defines"),
     N_("Add an appender element of that name, or name an appender the file defines."), false},
    {"undefined-layout", N_("An appender's layout that no element defines"),
     N_("Add a layout element of that name, or name a layout the file defines or the library has."), false},
    {"missing-directory", N_("A trace file in a directory that does not exist"),
     N_("The library does not create directories: nothing is traced until the directory exists."), false},
    {"unknown-variable", N_("A %NAME% that names no variable"),
     N_("The library expands %NAME% from the environment: this one is not set, and the path is not the one meant."),
     false},
    {"repeated-attribute", N_("An attribute given twice"),
     N_("The library reads the first of two attributes of the same name on an element: keep one of them."), false},
    {"repeated-element", N_("An element given twice"),
     N_("The library applies both elements in order, the second replacing what the first gave: keep one, giving "
        "what both should."),
     false},
    {"category-without-appender", N_("A category without an appender"),
     N_("A category that names no appender traces nowhere: give it one, and an appender element of that name."),
     false},
    {"relative-trace-path", N_("A relative trace file"),
     N_("Each module writes a relative trace file in its own current folder: write the path whole."), false},
    {"folder-appender", N_("A trace file that is a folder"),
     N_("No file can be opened in place of a folder, and the library's lines go to standard error: name a file in "
        "that folder."),
     false},
    {"path-too-long", N_("A trace file's path too long"),
     N_("A path of more than 259 characters, once its %NAME% are expanded, is kept unexpanded: name a shorter one."),
     false},
    {"unclosed-percent", N_("A '%' without its pair"),
     N_("A %NAME% reference that is not closed is kept as written: close it with a second '%', or remove the '%'."),
     false},
    {"empty-variable", N_("A %NAME% that is set but empty"),
     N_("The variable is set but empty, so the path is not the one meant: set it, or write the directory out."),
     false},
    {"indentation-not-tab", N_("An indentation that is not TABs"),
     N_("The library indents nested lines with TABs alone: write type=\"\\t\" for one TAB per level."), false},
    {"unknown-option", N_("An option the library does not read"),
     N_("The library passes over options it does not know: correct its name, or remove it."), false},
    {"nbmaxfile-range", N_("A number of backups out of range"),
     N_("The number of trace file backups goes from 1 to 9."), false},
    {"no-trace-category", N_("No category for the library's trace"),
     N_("Without the category the library traces into, tracing stays off."), false},
    {"too-large", N_("A file larger than the library reads"),
     N_("The library refuses a file of this size, and tracing stays off."), true},
    {"empty", N_("An empty file"), N_("An empty log4crc.xml leaves tracing off: write the configuration, or remove it."),
     true},
    {"dropped-character", N_("A character the library drops"),
     N_("The library's XML reader drops this character: write the character itself, or remove it."), false},
    {"xml-syntax", N_("XML the library cannot read"),
     N_("The library stops reading at this fault, and tracing stays off: correct the XML there."), true},
    // any file
    {"unreadable", N_("A file that cannot be read"),
     N_("The file cannot be opened or read: make it readable to the account the modules run under."), true},
    {"missing-file", N_("A file that does not exist"), N_("The file given does not exist or is not a file."), true},
};

} // namespace

// Gives a view of the table itself, in the order of its rows: brelo.ini first, then log4crc.xml,
// then the kinds that fit any file. Nothing is copied, and the view stays valid for as long as the
// program runs, so a caller may keep it. Its length comes from the array, so a row added to the
// table shows up here and in findingKind with no count to update. Moving a row changes the order
// in which a caller walking the view meets the kinds.
std::span<const FindingKind> findingKinds() { return kKinds; }

// Looks a kind up by its exact name. Case counts and a part of a name is not enough: "unknown-key"
// is found, "Unknown-key" and "unknown" are not. The pointer leads into the table, so the caller
// must not free it, may keep it, and gets the same address each time it asks for the same name.
const FindingKind *findingKind(std::string_view kind)
{
    // The entry is taken by reference because its address is returned: a copy made for each turn
    // would be gone once the function ends, leaving the pointer to nothing. The rows are tried
    // from the top, so a name near the end, such as "missing-file", is compared with all those
    // before it. That order has no effect on the answer while the names differ, and so rows can be
    // grouped by file instead of sorted.
    for (const FindingKind &entry : kKinds)
        if (kind == entry.kind)
            return &entry;
    // A name that no row carries is an ordinary answer and not an error: a caller given a name
    // from outside must test for null before it reads the title or the help text. Adding a kind
    // therefore means adding its row above; until then its name ends up here.
    return nullptr;
}
