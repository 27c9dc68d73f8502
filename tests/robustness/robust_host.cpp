// robust_host: loads the product library and runs a script of exported calls
// with changes to the file system between them, printing every answer.
//
//   robust_host <library path> <step>...
//
// Steps, one command-line argument each:
//   LitNombreResources | LitCheminExe | LitNombreProtocoles | LitConfigSection
//                       one exported call: "<name> code=0x<4 hex> <value>"
//   remove=<path>       removes a file or an empty directory
//   mkdir=<path>        creates a directory
//   copy=<from>|<to>    rewrites <to> in place (truncated, same file) with the bytes of <from>
// File steps print "<step> ok" or "<step> failed". Exit status: 0 after the
// script ran, 2 when the library or an export is missing, 3 for a malformed step.
#include <stdint.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "config/tuxanw64.h"
#include "platform/dynlib.h"

namespace {

namespace fs = std::filesystem;

void emit(const std::string &line)
{
    std::string text = line + "\n";
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
}

std::string code(uint16_t value)
{
    char text[16];
    snprintf(text, sizeof text, "code=0x%04x", value);
    return text;
}

bool copyInPlace(const std::string &from, const std::string &to)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return in.good() || in.eof() ? static_cast<bool>(out.flush()) : false;
}

template <typename Function> Function symbol(void *library, const char *name)
{
    return reinterpret_cast<Function>(platform_library_symbol(library, name));
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: robust_host <library> <step>...\n");
        return 3;
    }
    void *library = platform_library_open(argv[1]);
    if (!library) {
        emit("cannot load library: " + platform_library_error());
        return 2;
    }
    auto countResources = symbol<decltype(&::LitNombreResources)>(library, "LitNombreResources");
    auto directory = symbol<decltype(&::LitCheminExe)>(library, "LitCheminExe");
    auto countProtocols = symbol<decltype(&::LitNombreProtocoles)>(library, "LitNombreProtocoles");
    auto section = symbol<decltype(&::LitConfigSection)>(library, "LitConfigSection");
    if (!countResources || !directory || !countProtocols || !section) {
        emit("missing export");
        return 2;
    }

    int status = 0;
    for (int i = 2; i < argc && status == 0; ++i) {
        std::string step = argv[i];
        size_t equals = step.find('=');
        std::string name = step.substr(0, equals);
        std::string argument = equals == std::string::npos ? "" : step.substr(equals + 1);
        std::error_code error;
        if (step == "LitNombreResources" || step == "LitNombreProtocoles") {
            uint16_t count = 0xA5A5;
            uint16_t result = step == "LitNombreResources" ? countResources(&count) : countProtocols(&count);
            emit(step + " " + code(result) + " count=" + std::to_string(count));
        } else if (step == "LitCheminExe") {
            char text[256 + 64];
            text[0] = '\0';
            text[255] = '\0';
            uint16_t result = directory(text);
            emit(step + " " + code(result) + " directory=" + text);
        } else if (step == "LitConfigSection") {
            int32_t channels = -1, retries = -1, delay = -1;
            uint16_t result = section(&channels, &retries, &delay);
            emit(step + " " + code(result) + " channels=" + std::to_string(channels) +
                 " retries=" + std::to_string(retries) + " delay=" + std::to_string(delay));
        } else if (name == "remove" && !argument.empty()) {
            emit(step + (fs::remove(argument, error) ? " ok" : " failed"));
        } else if (name == "mkdir" && !argument.empty()) {
            emit(step + (fs::create_directory(argument, error) ? " ok" : " failed"));
        } else if (name == "copy" && argument.find('|') != std::string::npos) {
            size_t bar = argument.find('|');
            emit(step + (copyInPlace(argument.substr(0, bar), argument.substr(bar + 1)) ? " ok" : " failed"));
        } else {
            emit("malformed step " + step);
            status = 3;
        }
    }
    platform_library_close(library);
    return status;
}
