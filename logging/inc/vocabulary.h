// The words of log4crc.xml as the logging library reads them: the root
// element and the one version it accepts, the elements below the root and
// their attributes, the options inside <config>, the built-in types, the
// pre-made layouts and the category the library traces on. The loader and the
// start-up read by these tables; tuxan lints and reads the file by the same.
#pragma once

#include <iterator>
#include <string_view>

#include "logging/inc/appender.h"
#include "logging/inc/layout.h"
#include "logging/inc/rollingpolicy.h"

// The root element, and the version it must carry when it carries one.
inline constexpr char log4c_root_element[] = "log4c";
inline constexpr char log4c_version[] = "1.2.1";
// The category every trace line is written on; the start-up also installs an
// appender of the same name on the root category.
inline constexpr char log4c_trace_category[] = "TUXAN";
// The category every other one descends from.
inline constexpr char log4c_root_category[] = "root";

// The names of the elements, options and attributes.
namespace log4c_word {
inline constexpr std::string_view category = "category";
inline constexpr std::string_view appender = "appender";
inline constexpr std::string_view rollingpolicy = "rollingpolicy";
inline constexpr std::string_view layout = "layout";
inline constexpr std::string_view config = "config";

inline constexpr std::string_view nocleanup = "nocleanup";
inline constexpr std::string_view bufsize = "bufsize";
inline constexpr std::string_view debug = "debug";
inline constexpr std::string_view reread = "reread";
inline constexpr std::string_view nbmaxfile = "nbmaxfile";
inline constexpr std::string_view filesize = "filesize";
inline constexpr std::string_view indentation = "indentation";

inline constexpr std::string_view name = "name";
inline constexpr std::string_view type = "type";
inline constexpr std::string_view priority = "priority";
inline constexpr std::string_view additivity = "additivity";
inline constexpr std::string_view logdir = "logdir";
inline constexpr std::string_view prefix = "prefix";
inline constexpr std::string_view maxsize = "maxsize";
inline constexpr std::string_view maxnum = "maxnum";
inline constexpr std::string_view level = "level";
inline constexpr std::string_view version = "version";
inline constexpr std::string_view cleanup = "cleanup";
// The two values of additivity, letter case aside.
inline constexpr std::string_view additive = "true";
inline constexpr std::string_view notAdditive = "false";
} // namespace log4c_word

// An element (or an option) by name, with the attributes the loader reads.
struct log4c_element_words {
    std::string_view name;
    const std::string_view *attributes;
    size_t attributeCount;
};

namespace log4c_words_detail {
using namespace log4c_word;
inline constexpr std::string_view categoryAttributes[] = {name, priority, additivity, appender};
inline constexpr std::string_view appenderAttributes[] = {name, type, layout, logdir, prefix, rollingpolicy};
inline constexpr std::string_view rollingpolicyAttributes[] = {name, type, maxsize, maxnum};
inline constexpr std::string_view layoutAttributes[] = {name, type};
inline constexpr std::string_view debugAttributes[] = {level};
inline constexpr std::string_view indentationAttributes[] = {type};
} // namespace log4c_words_detail

// The elements below the root, in the order of the loader's table of
// handlers; any other element is skipped.
inline constexpr log4c_element_words log4c_elements[] = {
    {log4c_word::category, log4c_words_detail::categoryAttributes, std::size(log4c_words_detail::categoryAttributes)},
    {log4c_word::appender, log4c_words_detail::appenderAttributes, std::size(log4c_words_detail::appenderAttributes)},
    {log4c_word::rollingpolicy, log4c_words_detail::rollingpolicyAttributes,
     std::size(log4c_words_detail::rollingpolicyAttributes)},
    {log4c_word::layout, log4c_words_detail::layoutAttributes, std::size(log4c_words_detail::layoutAttributes)},
    {log4c_word::config, nullptr, 0},
};

// The options inside <config>, in the order of the loader's table of options;
// any other is skipped. Each option's value is its text, read as a decimal.
inline constexpr log4c_element_words log4c_options[] = {
    {log4c_word::nocleanup, nullptr, 0},
    {log4c_word::bufsize, nullptr, 0},
    {log4c_word::debug, log4c_words_detail::debugAttributes, std::size(log4c_words_detail::debugAttributes)},
    {log4c_word::reread, nullptr, 0},
    {log4c_word::nbmaxfile, nullptr, 0},
    {log4c_word::filesize, nullptr, 0},
    {log4c_word::indentation, log4c_words_detail::indentationAttributes,
     std::size(log4c_words_detail::indentationAttributes)},
};

// The attributes the root element may have ("cleanup" is read, deprecated).
inline constexpr std::string_view log4c_root_attributes[] = {log4c_word::version, log4c_word::cleanup};

// The index of the element or option `name` in `table`, or -1.
template <size_t N> constexpr int log4c_word_index(const log4c_element_words (&table)[N], std::string_view name)
{
    for (size_t i = 0; i < N; ++i)
        if (table[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// The types the start-up registers; an appender or layout names one by its
// record's name. A new appender has the first appender type.
inline constexpr const log4c_appender_type *log4c_builtin_appender_types[] = {&log4c_appender_type_stream,
                                                                              &log4c_appender_type_stream2};
inline constexpr const log4c_layout_type *log4c_builtin_layout_types[] = {&log4c_layout_type_basic,
                                                                          &log4c_layout_type_dated};

// The layout a new appender writes with (of the type basic), and the other
// layout every start-up makes (of the type dated).
inline constexpr char log4c_default_layout[] = "basic";
inline constexpr char log4c_dated_layout[] = "dated";
