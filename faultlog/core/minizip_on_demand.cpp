// The zip library, opened when the first archive is written (a report's attachments). Kept out of
// the batch build with the header it checks its prototypes against.
#include "platform/on_demand_library.h"

#include <minizip/zip.h>

namespace {
// Shared by all the forwarders below. constinit has it initialized at compile time, so it is ready
// even for code that runs while other static objects are still being constructed.
constinit platform::TOnDemandLibrary zipLibrary("libminizip.so.1");
}

KX_ON_DEMAND_DEFINITION zipFile zipOpen(const char* path, int append) {
    return KX_ON_DEMAND_CALL(zipLibrary, zipOpen)(path, append);
}

// Starts an entry, which must be closed before the next one starts. A non-zero `raw` means that
// the caller writes data it has already compressed.
KX_ON_DEMAND_DEFINITION int zipOpenNewFileInZip4_64(
    zipFile file, const char* name, const zip_fileinfo* info, const void* localExtra,
    uInt localExtraSize, const void* globalExtra, uInt globalExtraSize, const char* comment,
    int method, int level, int raw, int windowBits, int memLevel, int strategy,
    const char* password, uLong crcForCrypting, uLong versionMadeBy, uLong flagBase, int zip64) {
    return KX_ON_DEMAND_CALL(zipLibrary, zipOpenNewFileInZip4_64)(
        file, name, info, localExtra, localExtraSize, globalExtra, globalExtraSize, comment, method,
        level, raw, windowBits, memLevel, strategy, password, crcForCrypting, versionMadeBy,
        flagBase, zip64);
}

KX_ON_DEMAND_DEFINITION int zipWriteInFileInZip(zipFile file, const void* bytes, unsigned length) {
    return KX_ON_DEMAND_CALL(zipLibrary, zipWriteInFileInZip)(file, bytes, length);
}

KX_ON_DEMAND_DEFINITION int zipCloseFileInZip(zipFile file) {
    return KX_ON_DEMAND_CALL(zipLibrary, zipCloseFileInZip)(file);
}

// For entries opened raw: minizip has not seen the plain data, so the caller supplies its size and
// CRC.
KX_ON_DEMAND_DEFINITION int zipCloseFileInZipRaw64(zipFile file, ZPOS64_T uncompressedSize,
                                                   uLong crc32) {
    return KX_ON_DEMAND_CALL(zipLibrary, zipCloseFileInZipRaw64)(file, uncompressedSize, crc32);
}

// Comes last: it writes the central directory, without which readers cannot list the entries, and
// the handle is invalid afterwards.
KX_ON_DEMAND_DEFINITION int zipClose(zipFile file, const char* comment) {
    return KX_ON_DEMAND_CALL(zipLibrary, zipClose)(file, comment);
}
