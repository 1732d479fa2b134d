#pragma once
// Bytes a writer cannot put in its file yet (the cells of a long spreadsheet, the lines of a page
// already placed) kept in a temporary file of their own instead of in memory: several streams,
// each appended to and read back in order. The file has no name on the disk where the system
// allows it (else it is claimed as the file writer's own files are) and goes with the object.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QFile;

namespace platform {
class TScratchFile;
}

namespace report {

class TBkSpoolFile {
public:
    // `nearFile`: the file being written; the spool goes into its folder (the disk that has to
    // take the bytes anyway), else into the temporary folder. `forMessages` names the file a
    // failure is reported for.
    TBkSpoolFile(const std::string& nearFile, std::string forMessages);
    ~TBkSpoolFile();
    TBkSpoolFile(const TBkSpoolFile&) = delete;
    TBkSpoolFile& operator=(const TBkSpoolFile&) = delete;

    // Raise classlib::EStreamError naming the file and the system's reason when the disk does not
    // take the bytes.
    void Append(size_t stream, std::string_view bytes);
    uint64_t Size(size_t stream) const;
    // The stream's bytes in order, in pieces of at most a chunk.
    void Read(size_t stream, const std::function<void(std::string_view)>& sink);
    // The same piece by piece: the stream's pieces are 0 to Pieces() - 1.
    size_t Pieces(size_t stream) const;
    std::string_view Piece(size_t stream, size_t index, std::string& buffer);
    // Everything dropped; the streams start empty.
    void Clear();

private:
    struct Chunk {
        uint64_t at;
        uint32_t size;
    };
    struct Stream {
        std::string pending;
        std::vector<Chunk> chunks;
        uint64_t size = 0;
    };
    void open();
    void flush(Stream& s);
    [[noreturn]] void fail(const char* doing);

    std::string near_;
    std::string name_;
    std::unique_ptr<platform::TScratchFile> scratch_;
    std::unique_ptr<QFile> file_; // over the scratch file's descriptor
    std::vector<Stream> streams_;
    uint64_t end_ = 0;
};

} // namespace report
