// The Linux profile reader against the rules it answers by: an arbitrary file
// and a run of queries (names taken from the file, with their case changed and
// blanks added, or arbitrary ones; null section and key included), each asked
// of the reader outside a session and then in one session for the whole run,
// where its section cache and next-key guesses answer, and each compared with
// the parsed file's own answer. The reader must answer byte for byte as the
// rules do.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "fuzz/sandbox.h"
#include "platform/linux/profile.h"
#include "platform/profile/file.h"

namespace {

void check(bool condition)
{
    if (!condition)
        abort();
}

const char *const kFileName = "rules.ini";

struct Query {
    bool nullSection;
    bool nullKey;
    std::string section;
    std::string key;
    std::string defaultText;
    DWORD size; // at least 1
    INT defaultValue;
    bool samePath; // in a session: the buffer the session began with, else a copy of it
};

// A name of the file, or an arbitrary one, as a caller might write it.
std::string nameAs(std::string_view fromFile, std::string arbitrary, uint64_t how)
{
    if (how & 1)
        return arbitrary;
    std::string name(fromFile);
    if (how & 2)
        for (char &c : name)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
    if (how & 4)
        name = " \t" + name;
    if (how & 8)
        name += "\x1A ";
    return name;
}

struct Answer {
    DWORD length;
    std::string bytes;
};

Answer ofReader(const Query &q, const char *path)
{
    std::unique_ptr<char[]> buffer(new char[q.size]);
    DWORD length = linux_profile_string(q.nullSection ? nullptr : q.section.c_str(),
                                        q.nullKey ? nullptr : q.key.c_str(), q.defaultText.c_str(), buffer.get(),
                                        q.size, path);
    check(length < q.size);
    return {length, std::string(buffer.get(), length + 1)};
}

Answer ofRules(const Query &q, const ProfileFile &file)
{
    std::unique_ptr<char[]> buffer(new char[q.size]);
    DWORD length = file.answerString(q.nullSection ? nullptr : q.section.c_str(), q.nullKey ? nullptr : q.key.c_str(),
                                     q.defaultText.c_str(), buffer.get(), q.size);
    check(length < q.size);
    return {length, std::string(buffer.get(), length + 1)};
}

void compare(const Query &q, const ProfileFile &file, const std::string &path)
{
    const std::string copy = path;
    const char *asked = q.samePath ? path.c_str() : copy.c_str();
    Answer reader = ofReader(q, asked);
    Answer rules = ofRules(q, file);
    check(reader.length == rules.length && reader.bytes == rules.bytes);
    if (!q.nullSection && !q.nullKey)
        check(linux_profile_int(q.section.c_str(), q.key.c_str(), q.defaultValue, asked) ==
              file.answerInt(q.section.c_str(), q.key.c_str(), q.defaultValue));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sandbox::install();
    FuzzInput input(data, size);
    const size_t count = input.integer(1) % 16 + 1;
    struct Wanted {
        uint64_t shape, section, key;
        std::string sectionText, keyText, defaultText;
        DWORD size;
        INT defaultValue;
    };
    std::vector<Wanted> wanted;
    for (size_t i = 0; i < count; ++i) {
        Wanted w;
        w.shape = input.integer(2);
        w.section = input.integer(2);
        w.key = input.integer(2);
        w.size = static_cast<DWORD>(input.integer(2) % 600 + 1);
        w.defaultValue = static_cast<INT>(input.integer(4));
        w.sectionText = input.text();
        w.keyText = input.text();
        w.defaultText = input.text();
        wanted.push_back(std::move(w));
    }
    const std::string_view bytes = input.rest();

    const std::string path = sandbox::directory() + "/" + kFileName;
    FILE *out = fopen(path.c_str(), "wb");
    check(out != nullptr);
    check(bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size());
    fclose(out);
    std::unique_ptr<ProfileFile> file = ProfileFile::parse(bytes);
    check(file != nullptr);

    std::vector<Query> queries;
    for (const Wanted &w : wanted) {
        Query q;
        q.nullSection = (w.shape & 0x300) == 0x300;
        q.nullKey = (w.shape & 0xC00) == 0xC00;
        q.samePath = w.shape & 0x1000;
        const ProfileSection &section = file->section(w.section % file->sectionCount());
        q.section = nameAs(file->name(section), w.sectionText, w.shape);
        std::string_view keyName;
        if (section.keyCount > 0)
            keyName = file->name(file->key(section.firstKey + w.key % section.keyCount));
        q.key = nameAs(keyName, w.keyText, w.shape >> 4);
        q.defaultText = w.defaultText;
        q.size = w.size;
        q.defaultValue = w.defaultValue;
        queries.push_back(std::move(q));
    }

    for (const Query &q : queries)
        compare(q, *file, path);
    linux_profile_session_begin(path.c_str());
    for (const Query &q : queries)
        compare(q, *file, path);
    linux_profile_session_end();
    return 0;
}
