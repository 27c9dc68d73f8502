// The JSON of every command against its schema under tests/tools/schemas/:
// each field's type, the required fields, and no field the schema does not
// name (so no second naming convention can creep in: every name the schemas
// give is camelCase).
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/files.h"
#include "tests/tools/commands/tool_run.h"

using tuxantest::example;
using tuxantest::Json;
using tuxantest::linesOf;
using tuxantest::readFile;
using tuxantest::sourceDirectory;
using tuxantest::ToolOutput;
using tuxantest::ToolRun;

namespace {

// The name is given without its extension. Text that is not JSON makes parse throw, which fails
// the test that asked for it.
Json schema(const std::string &name)
{
    return Json::parse(readFile(sourceDirectory() + "/tests/tools/schemas/" + name + ".json"));
}

// A whole number such as 2 is both an "integer" and a "number", while 2.0 is a "number" alone. A
// type name not listed here matches nothing, so a misspelt type in a schema shows up as a
// mismatch.
bool hasType(const Json &value, const std::string &type)
{
    return (type == "object" && value.is_object()) || (type == "array" && value.is_array()) ||
           (type == "string" && value.is_string()) || (type == "integer" && value.is_number_integer()) ||
           (type == "number" && value.is_number()) || (type == "boolean" && value.is_boolean()) ||
           (type == "null" && value.is_null());
}

// exitStatus passes; exit_status fails on the underscore and ExitStatus on its first letter. The
// empty name is refused before its first character is looked at.
bool camelCase(const std::string &name)
{
    if (name.empty() || name[0] < 'a' || name[0] > 'z')
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// The subset of JSON Schema the schemas use: type, enum, oneOf, properties,
// required, additionalProperties, items. Each mismatch appended to `errors`.
void validate(const Json &value, const Json &rule, const std::string &where, std::vector<std::string> &errors)
{
    if (rule.contains("oneOf")) {
        size_t matched = 0;
        for (const Json &choice : rule["oneOf"]) {
            // Errors of a choice that does not fit are expected and thrown away; an empty list
            // means that the choice matched.
            std::vector<std::string> ignored;
            validate(value, choice, where, ignored);
            matched += ignored.empty() ? 1 : 0;
        }
        // Exactly one choice has to fit: none and two are both errors.
        if (matched != 1)
            errors.push_back(where + ": matches " + std::to_string(matched) + " of oneOf");
        // Rules that stand beside oneOf are not looked at, so a schema has to put them inside its
        // choices.
        return;
    }
    // There is no return here, so a wrong value can be reported once for the enum and again for
    // its type.
    if (rule.contains("enum") && std::find(rule["enum"].begin(), rule["enum"].end(), value) == rule["enum"].end())
        errors.push_back(where + ": " + value.dump() + " is none of " + rule["enum"].dump());
    if (rule.contains("type")) {
        const Json &types = rule["type"];
        bool any = false;
        // A type may be one name or a list of names; a single name is wrapped in a list so that
        // one loop serves both.
        for (const Json &type : types.is_array() ? types : Json::array({types}))
            any = any || hasType(value, type.get<std::string>());
        if (!any) {
            // The value is cut to 80 characters to keep the message readable. Checking goes no
            // deeper, because rules for the inside mean nothing for a value of the wrong type.
            errors.push_back(where + ": " + value.dump().substr(0, 80) + " is not " + types.dump());
            return;
        }
    }
    if (value.is_object()) {
        // Asking with a default lets a rule without properties or required pass through here as if
        // they were empty.
        const Json properties = rule.value("properties", Json::object());
        for (const Json &name : rule.value("required", Json::array()))
            if (!value.contains(name.get<std::string>()))
                errors.push_back(where + ": no " + name.get<std::string>());
        for (const auto &[name, field] : value.items()) {
            if (properties.contains(name)) {
                // The path grows with each step down, so an error deep in a document reads like
                // "lint.findings[0].line: ...".
                validate(field, properties[name], where + "." + name, errors);
            } else if (rule.contains("additionalProperties") && rule["additionalProperties"].is_object()) {
                validate(field, rule["additionalProperties"], where + "." + name, errors);
            } else if (rule.value("additionalProperties", true) == false) {
                // A rule that does not mention additionalProperties lets unknown fields through,
                // so a schema must set it to false at each level it wants closed. The branch for
                // an object has to come first: value() would throw when asked to read an object as
                // a boolean.
                errors.push_back(where + ": a field the schema does not name: " + name);
            }
        }
    }
    // One rule serves all elements, and an empty array passes.
    if (value.is_array() && rule.contains("items"))
        for (size_t i = 0; i < value.size(); ++i)
            validate(value[i], rule["items"], where + "[" + std::to_string(i) + "]", errors);
}

// Every name a schema gives to a field.
void collectNames(const Json &rule, std::vector<std::string> &names)
{
    if (rule.is_object()) {
        if (rule.contains("properties") && rule["properties"].is_object())
            for (const auto &[name, field] : rule["properties"].items())
                names.push_back(name);
        // Every part is entered, not just the properties, so names under items, oneOf or nested
        // objects are found at any depth. A name used twice is listed twice.
        for (const auto &[key, part] : rule.items())
            collectNames(part, names);
    } else if (rule.is_array()) {
        for (const Json &part : rule)
            collectNames(part, names);
    }
}

// An empty result means that the document fits. Paths start with the schema's name, so a missing
// field reads "error: no exitStatus".
std::string errorsOf(const Json &document, const std::string &schemaName)
{
    std::vector<std::string> errors;
    validate(document, schema(schemaName), schemaName, errors);
    std::string text;
    for (const std::string &error : errors)
        text += error + "\n";
    return text;
}

TEST(JsonSchemas, NameEveryFieldInCamelCase)
{
    // The schemas are listed by hand; a new one is checked here once its name is added.
    for (const char *name : {"show", "check", "trace", "lint", "log-call", "log-summary", "error"}) {
        std::vector<std::string> names;
        collectNames(schema(name), names);
        // Without this, a schema from which no names were collected would pass, as the loop below
        // would have nothing to check.
        EXPECT_FALSE(names.empty()) << name;
        for (const std::string &field : names)
            EXPECT_TRUE(camelCase(field)) << name << ": " << field;
    }
    // The checker sees a field of another convention, a wrong type and a missing field.
    EXPECT_NE(errorsOf(Json{{"error", "x"}, {"exitStatus", 2}, {"exit_status", 2}}, "error"), "");
    // The status is a string here where a whole number is wanted.
    EXPECT_NE(errorsOf(Json{{"error", "x"}, {"exitStatus", "2"}}, "error"), "");
    EXPECT_NE(errorsOf(Json{{"error", "x"}}, "error"), "");
    // The same document without a mistake passes, which shows that the failures above come from
    // the one change made in each.
    EXPECT_EQ(errorsOf(Json{{"error", "x"}, {"exitStatus", 2}}, "error"), "");
}

TEST_F(ToolRun, EveryCommandsJsonMatchesItsSchema)
{
    const std::string ini = example("brelo.ini"), logConfig = example("log4crc.xml");
    const std::string refused = example("broken/pad-out-of-range.ini");
    const std::string trace = sourceDirectory() + "/tests/tools/traces/";
    // The status does not settle the schema: lint with a missing file ends with 2 and still gives
    // its own document, whereas a usage error with the same status gives the "error" one. A
    // refused ini file likewise leaves show and check with their usual form.
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char *schema;
    } runs[] = {
        {{"show", "--ini", ini}, 0, "show"},
        {{"show", "--ini", ini, "--log-config", logConfig}, 0, "show"},
        {{"show", "--ini", refused}, 1, "show"},
        {{"check", "--ini", ini, "--log-config", logConfig}, 0, "check"},
        {{"check", "--ini", refused, "--log-config", logConfig}, 1, "check"},
        {{"trace", "--ini", ini}, 0, "trace"},
        {{"trace", "--ini", ini, "--log-config", logConfig}, 0, "trace"},
        {{"lint", ini, example("broken/typo-key.ini"), example("broken/filesize-unit.xml")}, 0, "lint"},
        {{"lint", refused, (scratch / "missing.ini").string()}, 2, "lint"},
        {{"log", "--summary", trace + "interleaved.log"}, 0, "log-summary"},
        {{"log", "--summary", trace + "unfinished.log"}, 0, "log-summary"},
        {{"check", "--ini", ""}, 2, "error"},
        {{"bogus"}, 2, "error"},
    };
    for (const auto &run : runs) {
        std::string joined;
        for (const std::string &argument : run.arguments)
            joined += argument + " ";
        SCOPED_TRACE(joined);
        // tuxanJson also takes the expected status, so a run that ends differently is not passed
        // off as a schema mismatch.
        const Json document = tuxanJson(run.arguments, run.status);
        EXPECT_EQ(errorsOf(document, run.schema), "") << document.dump(2);
    }
    // log lists one object per call and line.
    for (const char *file : {"interleaved.log", "error.log", "unfinished.log", "basic.log"}) {
        // The files differ in what a call can lack: unfinished.log has an entry without its exit,
        // and basic.log has calls without a time.
        SCOPED_TRACE(file);
        const ToolOutput run = tuxan({"log", "--json", trace + file});
        EXPECT_EQ(run.status, 0) << run.err;
        const std::vector<std::string> lines = linesOf(run.out);
        // With no lines the loop below would check nothing and the test would pass.
        EXPECT_FALSE(lines.empty());
        for (const std::string &line : lines)
            EXPECT_EQ(errorsOf(Json::parse(line), "log-call"), "") << line;
    }
}

} // namespace
