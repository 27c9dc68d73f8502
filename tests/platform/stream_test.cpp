// C streams as msvcrt gives them, on both builds: text mode on disk and on
// reading, "a+" always appending, sizes by seeking, unbuffered writes, the
// append-only stream that another opener may rename or delete, and rename and
// remove with Windows' refusals.
#include <gtest/gtest.h>

#include <errno.h>
#include <string.h>
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <string>
#include <thread>

#include "platform/platform.h"
#ifndef _WIN32
#include "platform/linux/stream.h"
#endif
#include "test_files.h"

namespace {

// The tests compare what passes through platform()'s streams with the raw bytes on disk: they
// write by stream and look with readBytes, or lay down bytes with writeBytes and read them by
// stream. readBytes gives "<missing>" for a file that is not there. The file tests at the end
// check paths, rename and remove by return value, errno or GetLastError. Names in the scratch
// directory may be left from an earlier run, so tests that depend on a file's content or absence
// set it up first.
TEST(TextStream, WritesEachLineEndAsCrLf)
{
    std::string path = scratchPath("crlf.txt");
    // Appending would add to a file left from an earlier run. The result is not checked, as there
    // may be none.
    platform().remove(path.c_str());
    FILE *file = platform().fopen(path.c_str(), "a+");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(platform_fprintf(file, "line1\nline2\n"), 12);
    EXPECT_EQ(platform_fprintf(file, "%s", "ab\n"), 3); // characters before translation
    // A CR already in the text is kept and the LF still gets its own, so "\r\n" becomes CR CR LF.
    // The 8 characters returned are 11 bytes on disk.
    EXPECT_EQ(platform_fprintf(file, "cr\r\nlf\n\n"), 8);
    EXPECT_EQ(platform().fclose(file), 0);
    EXPECT_EQ(readBytes(path), "line1\r\nline2\r\nab\r\ncr\r\r\nlf\r\n\r\n");

    file = platform().fopen(path.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    platform_fprintf(file, "bin\n");
    platform().fclose(file);
    // The three text writes left 14 + 4 + 11 = 29 bytes; what the binary stream added after them
    // has no CR.
    EXPECT_EQ(readBytes(path).substr(29), "bin\n");
}

TEST(TextStream, AppendGoesToTheEndEvenAfterASeek)
{
    std::string path = scratchPath("append.txt");
    writeBytes(path, "line1\r\nline2\r\n");
    FILE *file = platform().fopen(path.c_str(), "a+");
    ASSERT_NE(file, nullptr);
    // Opening for append leaves the position at 0; it is the write that moves to the end.
    EXPECT_EQ(platform().ftell(file), 0);
    ASSERT_EQ(platform().fseek(file, 0, SEEK_SET), 0);
    platform_fprintf(file, "x\n");
    platform().fflush(file);
    // The position counts bytes on disk: 14 were there and "x\n" added 3, although the stream had
    // been put at 0 before the write.
    EXPECT_EQ(platform().ftell(file), 17);
    // Reading works too, from where the stream is put.
    ASSERT_EQ(platform().fseek(file, 0, SEEK_SET), 0);
    char start[6] = {};
    // The seek before this read is also what C requires when a stream opened for update turns from
    // writing to reading.
    EXPECT_EQ(platform().fread(start, 1, 5, file), 5u);
    EXPECT_STREQ(start, "line1");
    platform().fclose(file);
    EXPECT_EQ(readBytes(path), "line1\r\nline2\r\nx\r\n");

    // A final Ctrl-Z stays; the text goes after it.
    writeBytes(path, "abc\x1A");
    file = platform().fopen(path.c_str(), "a+");
    ASSERT_NE(file, nullptr);
    platform_fprintf(file, "x\n");
    platform().fclose(file);
    EXPECT_EQ(readBytes(path), "abc\x1Ax\r\n");
}

TEST(TextStream, ReadingDropsCrBeforeLfAndEndsAtCtrlZ)
{
    // Only the CR directly before an LF is dropped, so "\r\r\n" reads as "\r\n", and a lone CR
    // stays, even as the last byte. Ctrl-Z ends the text wherever it stands: of the 13 bytes of
    // the second case just "a\n" is read.
    struct Case {
        const char *disk;
        size_t size;
        const char *text;
    } cases[] = {
        {"a\r\nb\r\n", 6, "a\nb\n"}, {"a\r\n\x1A\r\nafter\r\n", 13, "a\n"},
        {"ab\r", 3, "ab\r"},         {"a\rb\r\r\nc", 7, "a\rb\r\nc"},
        {"x\x1A", 2, "x"},
    };
    std::string path = scratchPath("read.txt");
    for (const Case &c : cases) {
        writeBytes(path, std::string(c.disk, c.size));
        FILE *file = platform().fopen(path.c_str(), "r");
        ASSERT_NE(file, nullptr);
        char buffer[64];
        size_t got = platform().fread(buffer, 1, sizeof buffer, file);
        EXPECT_EQ(std::string(buffer, got), c.text) << c.disk;
        // The end must hold: a further read may not go on with the text behind the Ctrl-Z.
        EXPECT_EQ(platform().fread(buffer, 1, sizeof buffer, file), 0u) << c.disk;
        platform().fclose(file);
        EXPECT_EQ(readBytes(path), std::string(c.disk, c.size)) << "binary mode returns every byte";
    }
}

// A CR LF split across the read-ahead still reads as one line end.
TEST(TextStream, LongTextReadsWhole)
{
    std::string disk, text;
    for (int i = 0; i < 3000; ++i) {
        // The run of 0 to 6 letters varies the line lengths, so that line ends fall at changing
        // offsets in the read-ahead.
        std::string line = std::string(i % 7, 'x') + std::to_string(i);
        disk += line + "\r\n";
        text += line + "\n";
    }
    std::string path = scratchPath("long.txt");
    writeBytes(path, disk);
    FILE *file = platform().fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string got = readRest(file, 777);
    platform().fclose(file);
    EXPECT_EQ(got, text);
}

TEST(TextStream, SeekToTheEndGivesTheByteSize)
{
    struct Case {
        std::string disk;
    } cases[] = {{"a\r\nb\r\n"},
                 {"a\nb\n"},
                 {"ab\x1A"
                  "cd\r\n\r\n"},
                 {""},
                 {std::string(110000, 'z')}};
    std::string path = scratchPath("size.txt");
    for (const Case &c : cases) {
        writeBytes(path, c.disk);
        for (const char *mode : {"r", "rb"}) {
            FILE *file = platform().fopen(path.c_str(), mode);
            ASSERT_NE(file, nullptr);
            ASSERT_EQ(platform().fseek(file, 0, SEEK_END), 0);
            EXPECT_EQ(platform().ftell(file), static_cast<long>(c.disk.size())) << mode;
            // Measured, the stream stands at the end, wherever it is read from next.
            char byte;
            EXPECT_EQ(platform().fread(&byte, 1, 1, file), 0u) << mode;
            if (!c.disk.empty() && mode[1] == 'b') {
                ASSERT_EQ(platform().fseek(file, -1, SEEK_CUR), 0);
                ASSERT_EQ(platform().fread(&byte, 1, 1, file), 1u);
                EXPECT_EQ(byte, c.disk.back());
                ASSERT_EQ(platform().fseek(file, 0, SEEK_SET), 0);
                EXPECT_EQ(readRest(file, c.disk.size() + 1), c.disk);
            }
            platform().fclose(file);
            // Measured and put back at the start (as the XML reader does), it
            // reads what a stream never measured reads.
            file = platform().fopen(path.c_str(), mode);
            ASSERT_NE(file, nullptr);
            const std::string unmeasured = readRest(file, c.disk.size() + 1);
            platform().fclose(file);
            file = platform().fopen(path.c_str(), mode);
            ASSERT_NE(file, nullptr);
            EXPECT_EQ(platform().streamSize(file), static_cast<long long>(c.disk.size()));
            ASSERT_EQ(platform().fseek(file, 0, SEEK_SET), 0);
            EXPECT_EQ(platform().ftell(file), 0L);
            EXPECT_EQ(readRest(file, c.disk.size() + 1), unmeasured) << mode;
            platform().fclose(file);
        }
    }
}

TEST(TextStream, WritePlusEmptiesTheFileAtOnce)
{
    std::string path = scratchPath("wplus.txt");
    writeBytes(path, "nineteen bytes here");
    FILE *file = platform().fopen(path.c_str(), "w+");
    ASSERT_NE(file, nullptr);
    // The stream is still open and nothing has been written, so the file must have been emptied by
    // fopen itself, not by the first write or the close.
    EXPECT_EQ(readBytes(path), "");
    platform_fprintf(file, "new\n");
    // The seek brings the pending text to the file and lets the stream turn to reading, where CR
    // LF becomes "\n" again.
    ASSERT_EQ(platform().fseek(file, 0, SEEK_SET), 0);
    char buffer[16];
    size_t got = platform().fread(buffer, 1, sizeof buffer, file);
    EXPECT_EQ(std::string(buffer, got), "new\n");
    platform().fclose(file);
    EXPECT_EQ(readBytes(path), "new\r\n");
}

TEST(TextStream, UnbufferedWritesAreOnDiskAtOnce)
{
    std::string path = scratchPath("unbuffered.txt");
    platform().remove(path.c_str());
    FILE *file = platform().fopen(path.c_str(), "a+");
    ASSERT_NE(file, nullptr);
    // C allows setvbuf only after the opening and before other operations on the stream.
    ASSERT_EQ(platform().setvbuf(file, nullptr, _IONBF, 0), 0);
    platform_fprintf(file, "hello\n");
    // The stream is still open, so the bytes can be on disk only if the call itself wrote them,
    // with the line end already translated.
    EXPECT_EQ(readBytes(path), "hello\r\n");
    std::string longLine(20000, 'L'); // beyond every internal buffer
    EXPECT_EQ(platform_fprintf(file, "%s\n", longLine.c_str()), 20001);
    EXPECT_EQ(readBytes(path), "hello\r\n" + longLine + "\r\n");
    platform().fclose(file);
}

// A rotation renames or deletes a file that others hold open, for appending
// or to measure it: the renaming goes through and the appending stream
// writes on into the file under its new name.
TEST(TextStream, AppendStreamWritesOnAfterARenameOrRemove)
{
    std::string path = scratchPath("shared.log"), moved = scratchPath("shared1.bak");
    // A leftover under the new name would make the rename fail, since rename never replaces a
    // file.
    platform().remove(moved.c_str());
    writeBytes(path, "old\r\n");
    FILE *file = platform().fopenAppend(path.c_str());
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(platform().setvbuf(file, nullptr, _IONBF, 0), 0);
    EXPECT_EQ(platform_fprintf(file, "before\n"), 7);
    // This reader stays open across the rename, which has to succeed in spite of both streams.
    FILE *measured = platform().fopen(path.c_str(), "r");
    ASSERT_NE(measured, nullptr);
    EXPECT_EQ(platform().rename(path.c_str(), moved.c_str()), 0);
    EXPECT_EQ(platform_fprintf(file, "after\n"), 6);
    platform().fclose(measured);
    EXPECT_EQ(platform().fclose(file), 0);
    EXPECT_EQ(readBytes(moved), "old\r\nbefore\r\nafter\r\n");
    // The write after the rename went to the moved file and did not create the old name again.
    EXPECT_EQ(readBytes(path), "<missing>");

    // Created when missing; removed while open, it is gone once closed.
    file = platform().fopenAppend(path.c_str());
    ASSERT_NE(file, nullptr);
    platform_fprintf(file, "x\n");
    // This stream was left buffered, so its text may still be pending when the file is removed;
    // closing must not bring the file back. The name is checked only after fclose, because Windows
    // may keep it until the last handle is closed.
    EXPECT_EQ(platform().remove(path.c_str()), 0);
    platform().fclose(file);
    EXPECT_EQ(readBytes(path), "<missing>");
}

// Append streams opened and closed one after another, as trace lines open
// theirs, over files of other sizes: each measures and writes its own file,
// also after one was moved by a seek, written by the formatter or left with
// text pending in a buffer.
TEST(TextStream, AppendStreamsOneAfterAnother)
{
    // The sizes 0, 7, 3000, 2 and 0 differ from one stream to the next, so a size or position kept
    // from the stream before would show. "one.log" comes twice to open a name again after others
    // were used.
    struct Case {
        const char *name;
        std::string before;
        bool buffered, seek;
    } cases[] = {
        {"one.log", "", false, false},
        {"two.log", "12345\r\n", false, true},
        {"three.log", std::string(3000, 'x'), true, false},
        {"four.log", "ab", false, false},
        {"one.log", "", false, false},
    };
    for (const Case &c : cases) {
        std::string path = scratchPath(c.name);
        writeBytes(path, c.before);
        FILE *file = platform().fopenAppend(path.c_str());
        ASSERT_NE(file, nullptr) << c.name;
        if (!c.buffered) {
            ASSERT_EQ(platform().setvbuf(file, nullptr, _IONBF, 0), 0);
        }
        EXPECT_FALSE(platform().ferror(file));
        // The size is asked before any write and must equal the bytes laid down, for instance 7
        // for "12345\r\n".
        EXPECT_EQ(platform().streamSize(file), static_cast<long long>(c.before.size())) << c.name;
        if (c.seek) {
            // The seek moves the position to 0, yet the writes below must still land at the end.
            EXPECT_EQ(platform().fseek(file, 0, SEEK_SET), 0);
            EXPECT_EQ(platform().ftell(file), 0);
        }
        // The count is again the one before translation: 5 characters, 6 bytes on disk.
        EXPECT_EQ(platform().writeText(file, "line\n"), 5);
        // This write goes through the formatter right after writeText, and the two must reach the
        // file in the order of the calls, also when the stream is buffered.
        EXPECT_EQ(platform_fprintf(file, "%s\n", c.name), static_cast<int>(strlen(c.name)) + 1);
        EXPECT_EQ(platform().fclose(file), 0);
        EXPECT_EQ(readBytes(path), c.before + "line\r\n" + c.name + "\r\n") << c.name;
    }
}

TEST(TextStream, OpenFailures)
{
    std::string missingDirectory = scratchPath("no_such_directory\\file.txt");
    // Successful calls do not reset errno, so it is cleared to make sure the code read below comes
    // from this opening.
    errno = 0;
    EXPECT_EQ(platform().fopen(missingDirectory.c_str(), "a+"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform().fopen(scratchPath("missing.txt").c_str(), "r"), nullptr);
    EXPECT_EQ(platform().fopen(scratchDirectory().c_str(), "r"), nullptr) << "a directory is not a file";
    EXPECT_EQ(platform().fopen(scratchDirectory().c_str(), "a+"), nullptr);
    errno = 0;
    EXPECT_EQ(platform().fopenAppend(missingDirectory.c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(platform().fopenAppend(scratchDirectory().c_str()), nullptr);
}

#ifndef _WIN32
TEST(TextStream, WriteCutShortLeavesNoPartOfItsLine)
{
    // The file may not grow past 64 bytes, as a full disk: a line written
    // across that limit is taken back whole, and the next one that fits
    // follows the last whole line.
    std::string path = scratchPath("full.txt");
    writeBytes(path, "first line\r\n");
    FILE *file = platform().fopen(path.c_str(), "a+");
    ASSERT_NE(file, nullptr);
    // Without a buffer each line meets the limit in its own call, so the failure shows in that
    // call's result and not at fclose.
    platform().setvbuf(file, nullptr, _IONBF, 0);
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit limited = saved;
    // Only the soft limit is lowered. The hard limit stays, so the process may raise the soft one
    // again afterwards.
    limited.rlim_cur = 64;
    // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that the
    // stream can report.
    void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The file holds 12 bytes and this line needs 102 more, so part of it would fit below 64 and
    // has to be taken back. The next line needs 8 and ends at 20.
    int tooLong = platform_fprintf(file, "%s\n", std::string(100, 'x').c_str());
    int fits = platform_fprintf(file, "second\n");
    // Limit and signal handling belong to the whole process, so both are restored before the
    // results are checked.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);
    platform().fclose(file);
    EXPECT_EQ(tooLong, -1);
    EXPECT_EQ(fits, 7);
    EXPECT_EQ(readBytes(path), "first line\r\nsecond\r\n");
}

// Only regular files open; a written file never through a link.
TEST(FilePaths, OnlyRegularFilesOpenAndWrittenOnesNeverThroughALink)
{
    std::string fifo = linux_path(scratchPath("fifo").c_str());
    unlink(fifo.c_str());
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string target = linux_path(scratchPath("target.txt").c_str());
    writeBytes(target, "keep");
    std::string symbolic = linux_path(scratchPath("symbolic.txt").c_str());
    std::string hard = linux_path(scratchPath("hard.txt").c_str());
    unlink(symbolic.c_str());
    unlink(hard.c_str());
    ASSERT_EQ(symlink(target.c_str(), symbolic.c_str()), 0);
    ASSERT_EQ(link(target.c_str(), hard.c_str()), 0);
    struct Case {
        std::string path;
        const char *mode;
    };
    const Case refused[] = {{fifo, "r"},      {fifo, "a+"},     {"/dev/zero", "r"}, {"/dev/null", "a+"},
                            {symbolic, "a+"}, {symbolic, "w+"}, {hard, "a+"},       {hard, "w+"}};
    for (const Case &c : refused) {
        errno = 0;
        EXPECT_EQ(platform().fopen(c.path.c_str(), c.mode), nullptr) << c.path << " " << c.mode;
        EXPECT_EQ(errno, EACCES) << c.path << " " << c.mode;
    }
    EXPECT_EQ(readBytes(target), "keep"); // "w+" truncated nothing
    // Read through a link, as a configuration may be.
    FILE *file = platform().fopen(symbolic.c_str(), "r");
    ASSERT_NE(file, nullptr);
    platform().fclose(file);
}

// Another user's race: a second name for a file of the victim's made and
// removed again and again while trace files are opened under that name. A
// name removed between the open and the first write once let the writes
// through (the link count read on the descriptor was one by then): the file
// opened must be the one the path names, and its only name, when checked.
TEST(FilePaths, HardLinkSwappedBetweenOpenAndWriteIsNeverWritten)
{
    const std::string target = linux_path(scratchPath("victim.txt").c_str());
    const std::string name = linux_path(scratchPath("swapped.log").c_str());
    writeBytes(target, "keep");
    unlink(name.c_str());
    std::atomic<bool> done{false};
    std::thread attacker([&] {
        while (!done.load()) {
            if (link(target.c_str(), name.c_str()) == 0)
                unlink(name.c_str());
            else
                unlink(name.c_str()); // a file the victim made meanwhile
        }
    });
    for (int i = 0; i < 20000; ++i)
        if (FILE *file = platform().fopenAppend(name.c_str())) {
            platform().writeText(file, "planted\n");
            platform().fclose(file);
        }
    done = true;
    attacker.join();
    EXPECT_EQ(readBytes(target).size(), 4u) << "lines were written into another user's file";
    // Left alone, the name is a file of its own again.
    unlink(name.c_str());
    FILE *file = platform().fopenAppend(name.c_str());
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(platform().writeText(file, "own\n"), 4);
    platform().fclose(file);
    EXPECT_EQ(readBytes(name), "own\r\n");
    unlink(name.c_str());
}
#endif

TEST(FilePaths, BackslashSeparatesDirectories)
{
    std::string directory = scratchPath("sub");
    // The directory may remain from an earlier run, so this result is ignored; the second call is
    // the one that must fail.
    platform().CreateDirectoryA(directory.c_str(), nullptr);
    EXPECT_EQ(platform().CreateDirectoryA(directory.c_str(), nullptr), FALSE) << "exists already";
    // The error code is read straight after the failing call, before another call can change it.
    EXPECT_EQ(platform().GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // CreateDirectoryA makes only the last part of a path, and here its parent does not exist.
    EXPECT_EQ(platform().CreateDirectoryA((directory + "\\missing\\inner").c_str(), nullptr), FALSE);
    EXPECT_EQ(platform().GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    std::string path = directory + "\\inner.txt";
    writeBytes(path, "x");
    EXPECT_EQ(platform().access(path.c_str(), 0), 0);
    // Mode 0 asks whether the name exists, mode 4 whether it may be read; the first holds for
    // directories as well.
    EXPECT_EQ(platform().access(path.c_str(), 4), 0);
    EXPECT_EQ(platform().access(directory.c_str(), 0), 0);
    EXPECT_EQ(readBytes(path), "x");
    EXPECT_EQ(platform().rename(path.c_str(), (directory + "\\moved.txt").c_str()), 0);
    EXPECT_EQ(platform().remove((directory + "\\moved.txt").c_str()), 0);
    EXPECT_EQ(platform().access(path.c_str(), 0), -1);
}

TEST(FilePaths, RenameNeverReplacesAFile)
{
    std::string source = scratchPath("src.txt"), target = scratchPath("dst.txt");
    writeBytes(source, "src");
    writeBytes(target, "dst");
    errno = 0;
    // The rename of POSIX would silently replace the target. Here it fails with EEXIST and leaves
    // the target's content alone.
    EXPECT_EQ(platform().rename(source.c_str(), target.c_str()), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(readBytes(target), "dst");
    // A file renamed to its own name succeeds, although that name exists.
    EXPECT_EQ(platform().rename(source.c_str(), source.c_str()), 0) << "same name";
    errno = 0;
    EXPECT_EQ(platform().rename(scratchPath("missing.txt").c_str(), scratchPath("x.txt").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    // To replace a file, a caller has to remove the target first and rename after that.
    EXPECT_EQ(platform().remove(target.c_str()), 0);
    EXPECT_EQ(platform().rename(source.c_str(), target.c_str()), 0);
    EXPECT_EQ(readBytes(target), "src");
    EXPECT_EQ(readBytes(source), "<missing>");
}

TEST(FilePaths, RemoveTakesFilesOnly)
{
    errno = 0;
    EXPECT_EQ(platform().remove(scratchPath("missing.txt").c_str()), -1);
    EXPECT_EQ(errno, ENOENT);
    std::string directory = scratchPath("kept");
    platform().CreateDirectoryA(directory.c_str(), nullptr);
    errno = 0;
    // The remove of the C library on Linux would delete this empty directory; here it is refused
    // with EACCES, and the directory must still be there.
    EXPECT_EQ(platform().remove(directory.c_str()), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(platform().access(directory.c_str(), 0), 0);
}

} // namespace
