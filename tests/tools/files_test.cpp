// The tool's reader of the files a person names: whole up to its bound, one
// byte past it telling a larger file, appended to what the caller holds.
#include <gtest/gtest.h>

#include <string>

#include "tests/common/test_directory.h"
#include "tools/files.h"

namespace {

TEST(ToolFiles, ReadsWholeUpToTheBound)
{
    tuxantest::TestDirectory tree;
    struct Case {
        const char *what;
        size_t size;
        size_t limit;
        FileRead read;
        size_t kept;
    } cases[] = {
        {"empty", 0, 16, FileRead::ok, 0},
        {"below the bound", 10, 16, FileRead::ok, 10},
        {"at the bound", 16, 16, FileRead::ok, 16},
        {"one byte past it", 17, 16, FileRead::tooLarge, 16},
        {"far past it, in several blocks", 300000, 200000, FileRead::tooLarge, 200000},
        {"larger than a block, below the bound", 300000, 400000, FileRead::ok, 300000},
    };
    for (const Case &c : cases) {
        std::string bytes(c.size, '\0');
        for (size_t i = 0; i < c.size; ++i)
            bytes[i] = static_cast<char>('a' + i % 26);
        const std::string path = tree.write("file.bin", bytes).string();
        std::string content = "held";
        EXPECT_EQ(readToolFile(path, c.limit, content), c.read) << c.what;
        EXPECT_EQ(content, "held" + bytes.substr(0, c.kept)) << c.what;
    }
    std::string content;
    EXPECT_EQ(readToolFile((tree.root / "missing").string(), 16, content), FileRead::unreadable);
    EXPECT_EQ(readToolFile(tree.root.string(), 16, content), FileRead::unreadable) << "a directory";
    EXPECT_TRUE(content.empty());
}

} // namespace
