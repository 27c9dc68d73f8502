// tuxan_documents: writes tuxan(1) and the bash completion from the tool's
// tables, for the build to install.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/commands/documents.h"

namespace {

bool writeText(const char *path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fputs("usage: tuxan_documents MANUAL_PAGE COMPLETION\n", stderr);
        return 2;
    }
    if (!writeText(argv[1], manualPage()) || !writeText(argv[2], bashCompletion())) {
        std::fputs("tuxan_documents: cannot write the manual page or the completion\n", stderr);
        return 1;
    }
    return 0;
}
