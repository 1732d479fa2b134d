/*
 * Several append-only byte streams share one scratch file, where their blocks lie in the order
 * they were flushed. Append collects bytes in the stream's memory buffer; each buffer that reaches
 * 65536 bytes goes to the end of the file, and the stream records where. Reading walks a stream's
 * recorded blocks and then the unflushed rest. The file is opened at the first flush, so a spool
 * whose streams all stay shorter never touches the disk.
 */
#include "report/output/spool_file.h"

#include "classlib/component/stream_value.h"
#include "platform/file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>

namespace report {

namespace {
// What a stream keeps in memory before it goes to the disk.
constexpr size_t SpoolChunkSize = 1 << 16;
} // namespace

TBkSpoolFile::TBkSpoolFile(const std::string& nearFile, std::string forMessages)
    : near_(nearFile), name_(std::move(forMessages)) {}

TBkSpoolFile::~TBkSpoolFile() = default;

void TBkSpoolFile::fail(const char* doing) {
    // errno is copied before the message is put together, as the string allocations may change it;
    // a zero is reported as EIO.
    const int error = errno;
    throw classlib::EStreamError(std::string(doing) + " file \"" + name_ +
                                 "\": " + platform::systemErrorText(error ? error : EIO) + ".");
}

void TBkSpoolFile::open() {
    // Unnamed where the file system allows it; elsewhere claimed as the writer's own files are,
    // so that one a killed program left goes at the next save in the folder.
    const QString folder = QFileInfo(QString::fromStdString(near_)).absolutePath();
    for (const QString& dir : {folder, QDir::tempPath()}) {
        auto scratch = std::make_unique<platform::TScratchFile>();
        if (const int error = scratch->Open(QFile::encodeName(dir).toStdString())) {
            errno = error;
            continue;
        }
        auto file = std::make_unique<QFile>();
        // DontCloseHandle leaves the descriptor to the scratch object. Both members are set only
        // once both opens have succeeded.
        if (file->open(scratch->Fd(), QIODevice::ReadWrite, QFileDevice::DontCloseHandle)) {
            scratch_ = std::move(scratch);
            file_ = std::move(file);
            return;
        }
    }
    fail("Cannot create");
}

void TBkSpoolFile::flush(Stream& s) {
    if (s.pending.empty())
        return;
    if (!file_)
        open();
    if (!file_->seek(static_cast<qint64>(end_)))
        fail("Cannot write");
    errno = 0;
    if (file_->write(s.pending.data(), static_cast<qint64>(s.pending.size())) !=
        static_cast<qint64>(s.pending.size()))
        fail("Cannot write");
    // The block and the new end are recorded only after the whole write succeeded.
    s.chunks.push_back({end_, static_cast<uint32_t>(s.pending.size())});
    end_ += s.pending.size();
    s.pending.clear();
}

void TBkSpoolFile::Append(size_t stream, std::string_view bytes) {
    if (stream >= streams_.size())
        streams_.resize(stream + 1);
    Stream& s = streams_[stream];
    s.size += bytes.size();
    while (!bytes.empty()) {
        // With 65000 bytes pending, 1000 new ones split into 536 that fill and flush the chunk and
        // 464 that start the next.
        const size_t n = std::min(bytes.size(), SpoolChunkSize - s.pending.size());
        s.pending.append(bytes.substr(0, n));
        bytes.remove_prefix(n);
        if (s.pending.size() >= SpoolChunkSize)
            flush(s);
    }
}

uint64_t TBkSpoolFile::Size(size_t stream) const {
    return stream < streams_.size() ? streams_[stream].size : 0;
}

void TBkSpoolFile::Read(size_t stream, const std::function<void(std::string_view)>& sink) {
    std::string buffer;
    for (size_t i = 0, n = Pieces(stream); i < n; ++i)
        sink(Piece(stream, i, buffer));
}

size_t TBkSpoolFile::Pieces(size_t stream) const {
    if (stream >= streams_.size())
        return 0;
    const Stream& s = streams_[stream];
    return s.chunks.size() + (s.pending.empty() ? 0 : 1);
}

std::string_view TBkSpoolFile::Piece(size_t stream, size_t index, std::string& buffer) {
    Stream& s = streams_.at(stream);
    // The index after the last block is the unflushed rest. That view points into the stream and
    // not into buffer, so the next Append or Clear ends it.
    if (index >= s.chunks.size())
        return s.pending;
    const Chunk& c = s.chunks[index];
    buffer.resize(c.size);
    errno = 0;
    if (!file_->seek(static_cast<qint64>(c.at)) ||
        file_->read(buffer.data(), c.size) != static_cast<qint64>(c.size))
        fail("Cannot write");
    return buffer;
}

void TBkSpoolFile::Clear() {
    streams_.clear();
    end_ = 0;
    if (file_)
        file_->resize(0);
}

} // namespace report
