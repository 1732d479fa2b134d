#pragma once
// What a window knows of the file it shows, so that its next save can tell whether someone else
// (another window, another program) wrote that file meanwhile: the file's device, inode, size and
// modification time to the nanosecond, and a digest of its bytes. A save renames a new file over
// the old one, so another window's save gives the name another inode; a program that writes the
// file in place changes its size or time, and the digest tells bytes that are the same after all
// (a file saved again unchanged) from bytes that are not.
#include <cstdint>
#include <string>
#include <sys/types.h>

namespace platform {

struct TFileIdentity {
    bool known = false; // taken from a regular file that was there
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    int64_t mtimeSeconds = 0;
    long mtimeNanoseconds = 0;
    bool digested = false; // the digest was taken (not of a file too large to read for it)
    uint64_t digest = 0;
};

// The identity of the file `path` names now (through a symbolic link, as the writer writes
// through one): the status and the bytes read from one open, the status taken before the bytes.
// Not known when no regular file is there or it cannot be read.
TFileIdentity fileIdentity(const std::string& path);

// Whether the file `path` names holds other bytes than it did when `held` was taken (by their
// digest; by the status where a file was too large to read for it). False when nothing was held,
// or when the file has gone (a save then writes it again and loses nothing).
bool changedOnDisk(const TFileIdentity& held, const std::string& path);

} // namespace platform
