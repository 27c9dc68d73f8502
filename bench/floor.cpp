#include "bench/floor.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace bench {

ScanResult readAndScan(const char *path)
{
    ScanResult result{0, 0, 0};
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return result;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return result;
    }
    size_t capacity = static_cast<size_t>(st.st_size) + 1;
    std::unique_ptr<char[]> text(new char[capacity]);
    size_t size = 0;
    while (size < capacity) {
        ssize_t got = read(fd, text.get() + size, capacity - size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        size += static_cast<size_t>(got);
    }
    close(fd);

    result.bytes = size;
    for (size_t i = 0; i < size; ++i) {
        char c = text[i];
        result.lines += c == '\n';
        result.marks += c == '[' || c == '=' || c == '<';
    }
    return result;
}

} // namespace bench
