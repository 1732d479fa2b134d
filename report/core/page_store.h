#pragma once
// The page store of a report run and the engine's native page file (.bkp): every page is an
// enhanced metafile in one byte stream, after a header, in records linked to both neighbours.
// Pages may be coded with the engine's adaptive splay-tree coder. The stream starts in memory and
// moves into a temporary file once it grows past its memory limit. The run appends pages on its
// thread while a preview reads them on the GUI thread: the page list and the stream lock
// themselves (always the list before the stream).
#include "classlib/canvas/gdi.h"
#include "classlib/emf/metafile.h"
#include "platform/file_writer.h"
#include "report/core/report_types.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QFile;
class QIODevice;
class QTemporaryFile;
class QTreeWidget;
class QTreeWidgetItem;

namespace report {

// A page file that cannot be opened, created or read: missing, cut short, damaged or no page
// file at all. The message says which file and what is wrong.
class EBkFileError : public EBkError {
public:
    using EBkError::EBkError;
};

// A clickable area of a page, in the page's device units at zoom 100.
struct THyperlink {
    classlib::TRect Area;
    std::string Link;
    friend bool operator==(const THyperlink&, const THyperlink&) = default;
};
using THyperlinkList = std::vector<THyperlink>;

// ---- stream -------------------------------------------------------------------------------

// A byte stream in memory that continues in a temporary file ("BkP..." in $TMPDIR, readable by
// the user alone, deleted with the stream) once it grows past its memory limit; or a user's page
// file opened for reading. Each operation holds the stream's lock.
class TBkStream {
public:
    enum TSeekOrigin { soBeginning, soCurrent, soEnd };

    explicit TBkStream(int64_t memoryLimit);
    // A user's file, read only; EBkFileError when it cannot be opened.
    explicit TBkStream(const QString& fileName);
    ~TBkStream();
    TBkStream(const TBkStream&) = delete;
    TBkStream& operator=(const TBkStream&) = delete;

    // Bytes read (fewer at the end of the stream).
    size_t Read(void* buffer, size_t count);
    // EBkFileError when the stream is a user's file or the temporary file cannot take the bytes.
    void Write(const void* buffer, size_t count);
    int64_t Seek(int64_t offset, TSeekOrigin origin);
    int64_t Position() const;
    int64_t Size() const;
    // Copies the whole stream from its start into `dest`; EBkFileError when `dest` fails.
    void SaveToStream(QIODevice& dest);
    // The same into a file being written (what it raises goes through).
    void SaveToFile(platform::TFileWriter& dest);

    void LockStream() { lock_.lock(); }
    void UnlockStream() { lock_.unlock(); }
    bool InMemory() const;
    int64_t MemoryLimit() const { return memoryLimit_; }
    // The temporary file the stream spilled into (empty while in memory or on a user's file).
    QString TempFileName() const;

private:
    void spill();
    mutable std::recursive_mutex lock_;
    int64_t memoryLimit_ = 0;
    std::vector<uint8_t> memory_;
    int64_t position_ = 0;
    bool inMemory_ = true;
    std::unique_ptr<QTemporaryFile> temp_;
    std::unique_ptr<QFile> userFile_;
};

// ---- coder --------------------------------------------------------------------------------

// The adaptive splay-tree prefix code over the 256 byte values. Bits fill each byte from its
// least significant bit; "abc" codes to 46 3D 01.
class TBkCompress {
public:
    TBkCompress();
    // Appends the code of `symbol` to `out`.
    void Compress(uint8_t symbol, std::vector<uint8_t>& out);
    // Appends the partly filled last byte, if any.
    void Flush(std::vector<uint8_t>& out);
    // The next symbol from `in`, reading from `pos` on; EBkFileError when the coded data ends
    // before the symbol does.
    uint8_t Expand(std::span<const uint8_t> in, size_t& pos);

    static std::vector<uint8_t> CompressBytes(std::span<const uint8_t> plain);
    // Exactly `plainLength` symbols, which must lie within `coded`.
    static std::vector<uint8_t> ExpandBytes(std::span<const uint8_t> coded, size_t plainLength);

private:
    void splay(int symbol);
    uint16_t left_[256];
    uint16_t right_[256];
    uint16_t up_[513];
    int bitPos_ = 0;
    uint8_t outByte_ = 0;
    uint8_t inByte_ = 0;
    bool expanding_ = false;
};

// ---- outline ------------------------------------------------------------------------------

struct TBkOutlineEntry {
    std::string Title; // at most 50 characters
    int Level = 0;     // 0: top level
    classlib::TRect Rect;
    int Page = 0;
};

// The report's outline entries, mirrored into a tree view when one is attached. Entries may be
// added on the run's thread; the tree is only touched on its own thread.
class TBkOutline {
public:
    TBkOutline();
    ~TBkOutline();
    TBkOutline(const TBkOutline&) = delete;
    TBkOutline& operator=(const TBkOutline&) = delete;

    void AddNode(const std::string& title, int level, const classlib::TRect& rect, int page);
    void Clear();
    // Attaches a tree (null detaches) and rebuilds it from the entries.
    void SetTreeNodes(QTreeWidget* tree);
    QTreeWidget* TreeNodes() const;
    // The rectangle and page of the entry `node` shows; an empty rectangle and page 0 otherwise.
    void FindPosition(const QTreeWidgetItem* node, classlib::TRect& rect, int& page) const;
    std::vector<TBkOutlineEntry> Entries() const;
    int Count() const;

    // A signed 32-bit count, then 80 bytes per entry.
    std::vector<uint8_t> SaveToBytes() const;
    // EBkFileError when the bytes are cut short or the count is impossible; the entries are
    // replaced only on success.
    void LoadFromBytes(std::span<const uint8_t> bytes);

private:
    struct Tree;
    void addToTree(size_t index);
    mutable std::recursive_mutex lock_;
    std::vector<TBkOutlineEntry> entries_;
    std::unique_ptr<Tree> tree_;
};

// ---- page list ----------------------------------------------------------------------------

class TBkPageList {
public:
    static constexpr int64_t DefaultMemoryLimit = 100000;
    static constexpr int HeaderSize = 128;

    // With a stream of its own in memory (DefaultMemoryLimit).
    TBkPageList();
    ~TBkPageList();
    TBkPageList(const TBkPageList&) = delete;
    TBkPageList& operator=(const TBkPageList&) = delete;

    // Takes another stream (null: none); the old one is freed. The page count is left as is.
    void SetStream(std::unique_ptr<TBkStream> stream);
    TBkStream* Stream() const { return stream_.get(); }

    void AddPage(const classlib::TMetafile& page);
    // Plain pages also store the hyperlinks (a count of 0 for none); coded pages store none.
    void AddPageEx(const classlib::TMetafile& page, const THyperlinkList* hyperlinks);
    // Null outside 1..Count; EBkFileError when the stored page is damaged.
    std::unique_ptr<classlib::TMetafile> GetPage(int number);
    // The page and its record's hyperlinks (nothing when the record has none).
    void GetPageEx(int number, std::unique_ptr<classlib::TMetafile>& page,
                   std::optional<THyperlinkList>& hyperlinks);
    // Writes the header with the real page count.
    void Finish();
    // The page count becomes 0; the stream stays as it is.
    void Clear();
    int Count() const;
    bool Compression() const;
    void SetCompression(bool value);
    // The header size the reader found: 128 as written, or 124, 120 or 96 of older writers.
    int HeaderBytes() const;

    // Loading checks the whole file first (header, record links, lengths, every page's metafile
    // and hyperlinks) and raises EBkFileError on the first fault; the list is unchanged then.
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(std::span<const uint8_t> bytes);
    // Written to a temporary file beside the target and renamed over it: a failure leaves the
    // old file. EBkFileError when it cannot be written.
    void SaveToFile(const QString& fileName);
    std::vector<uint8_t> SaveToBytes();

    TBkOutline& Outline() { return outline_; }
    void AddOutline(int level, const std::string& title, int page, const classlib::TRect& rect);

    void LockList() { lock_.lock(); }
    void UnlockList() { lock_.unlock(); }

private:
    struct Record;
    void writeHeader();
    void appendRecord(const classlib::TMetafile& page, const THyperlinkList* hyperlinks,
                      bool withLinks);
    void seekToPage(int number);
    void rememberStart(int number, int64_t start);
    Record readRecord(int number, bool wantLinks);
    void adopt(std::unique_ptr<TBkStream> stream, const QString& what);

    mutable std::recursive_mutex lock_;
    std::unique_ptr<TBkStream> stream_;
    int count_ = 0;
    bool compression_ = false;
    int headerBytes_ = HeaderSize;
    // Record starts seen so far (0 = not yet known): a viewer jumping about a long spilled list
    // would otherwise walk the chain from page to page on every turn.
    std::vector<int64_t> starts_;
    TBkOutline outline_;
};

} // namespace report
