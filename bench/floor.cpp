/*
 * Reads a file from start to end through one reused 128 KiB buffer, adding up the bytes read and
 * the line feeds found.
 */
#include "bench/floor.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include <memory>

namespace bench {

ScanResult streamAndCountLines(const char *path)
{
    ScanResult result{0, 0};
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    constexpr size_t kPiece = 128 * 1024;
    std::unique_ptr<char[]> buffer(new char[kPiece]);
    for (;;) {
        ssize_t got = read(fd, buffer.get(), kPiece);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        result.bytes += static_cast<size_t>(got);
        const char *at = buffer.get();
        const char *end = at + got;
        // Each search resumes just past the last line feed, and text after the final one adds no
        // line: "a\nb" counts 1.
        while ((at = static_cast<const char *>(memchr(at, '\n', static_cast<size_t>(end - at)))) != nullptr) {
            ++result.lines;
            ++at;
        }
    }
    close(fd);
    return result;
}

} // namespace bench
