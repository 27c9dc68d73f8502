// The walk of log4crc.xml's tree, in the loader's order: the root and its
// version, the categories' appenders for the depth table, then every element
// below the root and every option of <config>.
#include "logging/inc/configuration_walk.h"

#include <string_view>

#include "logging/inc/vocabulary.h"

namespace {

namespace word = log4c_word;

const char *value(const sd_dom_node &element, std::string_view name) { return sd_dom_attribute_value(&element, name); }

// The most attributes the loader reads of one element.
constexpr size_t kMostKnown = 8;
// Evaluated at compile time over every attribute list that judgeAttributes is given: those of the
// elements, the options and the root. A list of nine words would stop the build here instead of
// writing past the slots of `first`.
constexpr bool knownFit()
{
    for (const log4c_element_words &words : log4c_elements)
        if (words.attributeCount > kMostKnown)
            return false;
    for (const log4c_element_words &words : log4c_options)
        if (words.attributeCount > kMostKnown)
            return false;
    return std::size(log4c_root_attributes) <= kMostKnown;
}
static_assert(knownFit(), "the first of each attribute read has its slot");

// Tells the reader of the attributes the loader does not read and of those
// given again; `known` are those it reads. One pass, whatever the number of
// attributes: an element of thousands costs no more than their count.
void judgeAttributes(const sd_dom_node &element, const std::string_view *known, size_t count, LogConfigReader &reader)
{
    // Slot i holds the first attribute whose name is known[i], null until one is met. With known
    // words name and type, the attributes name, type, name fill slots 0 and 1, and the third is
    // reported together with the one in slot 0.
    const sd_dom_node *first[kMostKnown] = {};
    for (const sd_dom_node &attribute : sd_dom_nodes(&element, sd_dom_part::attributes)) {
        size_t i = 0;
        while (i < count && known[i] != attribute.name)
            ++i;
        // This test has to come before the slot is read: with eight known words, an unknown name
        // leaves i at 8, one past the end of `first`.
        if (i == count)
            reader.unknownAttribute(element, attribute);
        else if (first[i] == nullptr)
            first[i] = &attribute;
        else
            reader.repeatedAttribute(element, *first[i], attribute);
    }
}

void judgeAttributes(const sd_dom_node &element, const log4c_element_words &words, LogConfigReader &reader)
{
    judgeAttributes(element, words.attributes, words.attributeCount, reader);
}

void walkOptions(const sd_dom_node &config, LogConfigReader &reader)
{
    for (const sd_dom_node &option : sd_dom_nodes(&config)) {
        // The position found here travels on in the option, and the loader picks its handler by
        // it, so a negative one must not get past the check below.
        const int index = log4c_word_index(log4c_options, option.name);
        if (index < 0) {
            reader.unknownElement(option, &config);
            continue;
        }
        const log4c_element_words &words = log4c_options[index];
        judgeAttributes(option, words, reader);
        // An option is given one attribute at most, the first of its word list; one whose list is
        // empty gets null, and attributes[0] is not touched.
        const char *attribute = words.attributeCount > 0 ? value(option, words.attributes[0]) : nullptr;
        reader.option({&option, index, option.value, attribute});
    }
}

void walkCategory(const sd_dom_node &element, LogConfigReader &reader)
{
    // The values are matched to the fields by position and are all plain text pointers, so two of
    // them swapped would still compile.
    reader.category({&element, value(element, word::name), value(element, word::priority),
                     value(element, word::additivity), value(element, word::appender)});
}

void walkAppender(const sd_dom_node &element, LogConfigReader &reader)
{
    reader.appender({&element, value(element, word::name), value(element, word::type), value(element, word::layout),
                     value(element, word::logdir), value(element, word::prefix), value(element, word::rollingpolicy)});
}

void walkRollingPolicy(const sd_dom_node &element, LogConfigReader &reader)
{
    reader.rollingPolicy({&element, value(element, word::name), value(element, word::type),
                          value(element, word::maxsize), value(element, word::maxnum)});
}

void walkLayout(const sd_dom_node &element, LogConfigReader &reader)
{
    reader.layout({&element, value(element, word::name), value(element, word::type)});
}

// The element table: the walk of each element of log4c_elements, in its order.
constexpr void (*kElementWalk[])(const sd_dom_node &element, LogConfigReader &reader) = {
    walkCategory, walkAppender, walkRollingPolicy, walkLayout, walkOptions,
};
// Only the lengths are compared. Reordering log4c_elements without reordering this table would
// compile and send elements to the wrong walk.
static_assert(std::size(kElementWalk) == std::size(log4c_elements));

} // namespace

// False means the reader was told why through refuse() and received nothing to apply. Unknown
// elements and attributes are reported but do not make the walk fail.
bool log4c_walk_config(const sd_dom_node &root, LogConfigReader &reader)
{
    if (!root.name || root.name != std::string_view(log4c_root_element)) {
        reader.refuse(LogConfigRefusal::rootName, root.name ? root.name : "");
        return false;
    }
    // A root without a version is accepted; one that is present must match character for
    // character, so 1.2 does not match 1.2.0.
    if (const char *version = value(root, word::version); version && version != std::string_view(log4c_version)) {
        reader.refuse(LogConfigRefusal::version, version);
        return false;
    }
    judgeAttributes(root, log4c_root_attributes, std::size(log4c_root_attributes), reader);
    reader.accepted(root, value(root, word::cleanup));

    int categories = 0;
    // Each comparison adds 0 or 1. Categories without an appender, or sharing one, count too, so
    // this is an upper bound on the names that follow: three categories naming the same appender
    // count 3 but need one entry.
    for (const sd_dom_node &element : sd_dom_nodes(&root))
        categories += element.name == word::category;
    reader.categoryCount(categories);
    // The names need a pass of their own, since the loader stops filling its depth table at the
    // first element it applies.
    for (const sd_dom_node &element : sd_dom_nodes(&root)) {
        if (element.name == word::category)
            reader.categoryAppender(value(element, word::appender));
    }

    for (const sd_dom_node &element : sd_dom_nodes(&root)) {
        const int index = log4c_word_index(log4c_elements, element.name);
        if (index < 0) {
            reader.unknownElement(element, nullptr);
            continue;
        }
        judgeAttributes(element, log4c_elements[index], reader);
        kElementWalk[index](element, reader);
    }
    // Reached even when the root has no elements, so the reader can drop what it held for the
    // depth table.
    reader.finished();
    return true;
}
