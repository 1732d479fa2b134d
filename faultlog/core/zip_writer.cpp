/*
 * Builds a zip archive in a temporary file and renames it to its final path at Close. AddFile
 * reads a file whole into memory, then either lets minizip deflate it or, with a password,
 * deflates and enciphers it first and hands over the finished bytes. zip_ is set while the archive
 * is open. The first failed write records its reason through failWith, after which Close deletes
 * the temporary file in place of the rename.
 */
#include "faultlog/core/zip_writer.h"

#include "faultlog/core/unit_starts.h"
#include "faultlog/core/zip_crypt.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <minizip/zip.h>
#include <vector>
#include <zlib.h>

namespace faultlog {

namespace {
int zipWriterStarts = 0;
const TUnitStarts zipWriterUnit(zipWriterStarts);

constexpr unsigned long kEncryptedFlag = 1u << 0;
constexpr unsigned long kUtf8NamesFlag = 1u << 11;
// The high byte names the host system, 3 for Unix, and the low byte the zip version, 20 for 2.0.
constexpr unsigned long kMadeOnUnix = 3u << 8 | 20;

zipFile handle(void* p) {
    return static_cast<zipFile>(p);
}

// The entry's time: the file's last write in local time, as DOS date-time and broken down.
zip_fileinfo entryInfo(const QFileInfo& file) {
    QDateTime t = file.lastModified().toLocalTime();
    // The DOS year has seven bits counted from 1980, so 2107 (127) is the last; times outside are
    // moved to the nearer end.
    const QDate earliest(1980, 1, 1), latest(2107, 12, 31);
    if (t.date() < earliest)
        t = QDateTime(earliest, QTime(0, 0));
    else if (t.date() > latest)
        t = QDateTime(latest, QTime(23, 59, 58));
    const QDate d = t.date();
    const QTime tm = t.time();
    zip_fileinfo info{};
    info.tmz_date.tm_sec = static_cast<uInt>(tm.second());
    info.tmz_date.tm_min = static_cast<uInt>(tm.minute());
    info.tmz_date.tm_hour = static_cast<uInt>(tm.hour());
    info.tmz_date.tm_mday = static_cast<uInt>(d.day());
    info.tmz_date.tm_mon = static_cast<uInt>(d.month() - 1);
    info.tmz_date.tm_year = static_cast<uInt>(d.year());
    // Seconds are stored halved: 31 becomes 15 and reads back as 30. minizip takes this value when
    // it is not zero and tmz_date otherwise.
    info.dosDate = static_cast<uLong>(d.year() - 1980) << 25 | static_cast<uLong>(d.month()) << 21 |
                   static_cast<uLong>(d.day()) << 16 | static_cast<uLong>(tm.hour()) << 11 |
                   static_cast<uLong>(tm.minute()) << 5 | static_cast<uLong>(tm.second() / 2);
    return info;
}

bool writeAll(zipFile zip, const uint8_t* data, size_t length) {
    for (size_t done = 0; done < length;) {
        // minizip takes the length as an unsigned int, so 2.5 GiB go in three calls of 1, 1 and
        // 0.5 GiB. Empty data makes no call and succeeds.
        const unsigned part = static_cast<unsigned>(std::min<size_t>(length - done, 1u << 30));
        if (zipWriteInFileInZip(zip, data + done, part) != ZIP_OK)
            return false;
        done += part;
    }
    return true;
}

// Raw deflate at level 9, window bits -15, memory level 8: what an entry of method 8 holds.
bool deflateRaw(const uint8_t* data, size_t length, std::vector<uint8_t>& out) {
    z_stream s{};
    if (deflateInit2(&s, 9, Z_DEFLATED, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    out.resize(deflateBound(&s, static_cast<uLong>(length)) + 64);
    s.next_in = const_cast<Bytef*>(data);
    s.next_out = out.data();
    size_t inLeft = length, outDone = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
        const uInt inPart = static_cast<uInt>(std::min<size_t>(inLeft, 1u << 30));
        s.avail_in = inPart;
        if (out.size() - outDone < 65536)
            out.resize(out.size() * 2);
        // Set anew in every round, since the resize above may have moved the buffer; next_in is
        // carried on by zlib itself.
        s.next_out = out.data() + outDone;
        s.avail_out = static_cast<uInt>(std::min<size_t>(out.size() - outDone, 1u << 30));
        const uInt outBefore = s.avail_out;
        // Z_FINISH is given as soon as the rest fits in one part, at once for empty input. The
        // call returns Z_OK while it needs more output room, which keeps the loop going, and
        // Z_STREAM_END when the stream is complete.
        rc = deflate(&s, inPart == inLeft ? Z_FINISH : Z_NO_FLUSH);
        inLeft -= inPart - s.avail_in;
        outDone += outBefore - s.avail_out;
    }
    deflateEnd(&s);
    out.resize(outDone);
    return rc == Z_STREAM_END;
}

bool isAscii(const QString& s) {
    for (QChar c : s)
        if (c.unicode() > 0x7F)
            return false;
    return true;
}
} // namespace

int MhZipStartCount() {
    return zipWriterStarts;
}

TZipWriter::TZipWriter(const QString& archivePath, const std::string& password)
    : archivePath_(archivePath), password_(password) {
    QFile::remove(archivePath_);
    // Placed beside the archive so that the rename in Close stays within one file system.
    QTemporaryFile temp(archivePath_ + ".XXXXXX");
    // The path is used after this object is gone, so its destructor must not delete the file.
    temp.setAutoRemove(false);
    // Cleared so that a failure which sets no errno is not given the reason of an older one.
    errno = 0;
    if (!temp.open()) {
        failWith(errno);
        return;
    }
    tempPath_ = temp.fileName();
    temp.close();
    errno = 0;
    zip_ = zipOpen(QFile::encodeName(tempPath_).constData(), APPEND_STATUS_CREATE);
    if (!zip_) {
        failWith(errno);
        QFile::remove(tempPath_);
    }
}

TZipWriter::~TZipWriter() {
    Close();
}

bool TZipWriter::AddFile(const QString& path, const QString& nameInArchive) {
    if (!zip_)
        return false;
    const QFileInfo info(path);
    if (!info.isFile())
        return false;
    const qint64 size = info.size();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    std::vector<char> data(static_cast<size_t>(size) + 1); // + 1: never a null buffer
    // A file that shrank since its size was taken ends here, before an entry is begun, and the
    // archive stays good.
    if (file.read(data.data(), size) != size)
        return false;
    errno = 0;

    zip_fileinfo entry = entryInfo(info);
    const bool ascii = isAscii(nameInArchive);
    const QByteArray name = ascii ? nameInArchive.toLatin1() : nameInArchive.toUtf8();
    const unsigned long flags = ascii ? 0 : kUtf8NamesFlag;
    // unzip reads a name from a DOS host as an OEM code page even when it is flagged UTF-8.
    // It then takes the file mode from the attributes: a plain readable file.
    const unsigned long madeBy = ascii ? 0 : kMadeOnUnix;
    // The upper 16 bits hold the Unix mode, here a regular file with rw-r--r--.
    if (!ascii)
        entry.external_fa = 0100644ul << 16;
    const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
    const size_t length = static_cast<size_t>(size);

    bool ok;
    if (password_.empty()) {
        if (zipOpenNewFileInZip4_64(handle(zip_), name.constData(), &entry, nullptr, 0, nullptr, 0,
                                    nullptr, Z_DEFLATED, 9, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, flags,
                                    length >= 0xFFFFFFFFu) != ZIP_OK) {
            failWith(errno);
            return false;
        }
        ok = writeAll(handle(zip_), bytes, length);
        // The close stands left of ok so that the entry is closed even after a failed write.
        ok = zipCloseFileInZip(handle(zip_)) == ZIP_OK && ok;
    } else {
        // Deflated and enciphered here, handed to minizip as a raw entry: the library's own
        // traditional encryption reads zlib's CRC table with the wrong element size on 64-bit
        // systems and writes entries no unzip can open.
        const uLong crc = crc32_z(0, bytes, length);
        std::vector<uint8_t> packed;
        if (!deflateRaw(bytes, length, packed))
            return false;
        std::vector<uint8_t> stored = TraditionalEncrypt(password_, crc, packed);
        if (zipOpenNewFileInZip4_64(handle(zip_), name.constData(), &entry, nullptr, 0, nullptr, 0,
                                    nullptr, Z_DEFLATED, 9, 1, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, madeBy, flags | kEncryptedFlag,
                                    length >= 0xFFFFFFFFu || stored.size() >= 0xFFFFFFFFu) !=
            ZIP_OK) {
            failWith(errno);
            return false;
        }
        ok = writeAll(handle(zip_), stored.data(), stored.size());
        // minizip saw only enciphered bytes, so it must be told the plain length and the CRC of
        // the plain data.
        ok = zipCloseFileInZipRaw64(handle(zip_), length, crc) == ZIP_OK && ok;
    }
    if (!ok)
        failWith(errno); // a half-written entry spoils the archive
    return ok;
}

bool TZipWriter::Close() {
    if (zip_) {
        errno = 0;
        if (zipClose(handle(zip_), nullptr) != ZIP_OK)
            failWith(errno);
        // A second call, as from the destructor after an explicit Close, skips the work and gives
        // the same answer.
        zip_ = nullptr;
        if (failed_)
            QFile::remove(tempPath_);
        else if (std::rename(QFile::encodeName(tempPath_).constData(),
                             QFile::encodeName(archivePath_).constData()) != 0) {
            failWith(errno);
            QFile::remove(tempPath_);
        }
    }
    return !failed_;
}

// The first failure's reason stays; one without a reason from the system is an I/O error.
void TZipWriter::failWith(int error) {
    if (!failed_)
        error_ = error ? error : EIO;
    failed_ = true;
}

} // namespace faultlog
