#pragma once
// Reading and writing the editors' configuration files.
#include <QString>
#include <cstdint>
#include <vector>

namespace editors::common {

// Reads a whole file (at most `limit` + 1 bytes, so an oversized file is noticed); false when it
// cannot be opened or read, with the system's reason in `error` when given. A path that is there
// but no regular file (a folder, a pipe, a device) is refused unopened, with `error` empty.
bool ReadFileBytes(const QString& path, size_t limit, std::vector<uint8_t>& bytes,
                   QString* error = nullptr);

// Writes through a temporary file renamed over the target, so that a failure leaves the old file
// as it was. Returns the message for the user, naming the file and the reason; empty on success.
QString WriteFileAtomically(const QString& path, const std::vector<uint8_t>& bytes);

} // namespace editors::common
