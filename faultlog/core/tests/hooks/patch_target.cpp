// A small shared library whose imports the patching tests redirect.
#include <unistd.h>

extern "C" ssize_t kx_target_write(int fd, const void* data, size_t size) {
    return ::write(fd, data, size);
}
