/*
 * Keeps a report's pages as metafiles in one byte stream, which moves from memory to a temporary
 * file once it outgrows its limit, and finds them again by number. After the header, each record
 * holds its number, the next record's offset, the page data and its own offset, so the chain can
 * be walked both ways. appendRecord writes records at the end; readRecord finds one, checks its
 * links and decodes it. Finish must follow the last page, because the header is first written when
 * the count is 1. Loaded data is checked whole before it replaces the current pages.
 */
#include "report/core/page_store.h"

#include "classlib/graphics/byte_io.h"
#include "platform/text_codec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTemporaryFile>
#include <QThread>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cstring>

namespace report {

namespace {

// Lowest bit first: position 0 is 1, position 7 is 128. Compress and Expand share the table, so
// bits are read in the order they were written.
constexpr uint8_t storeBitMask[8] = {1, 2, 4, 8, 16, 32, 64, 128};
// Also the step of the scan in detectHeaderSize, not just the size of a copied block.
constexpr size_t copyBlock = 10240;
constexpr int outlineTitleMax = 50;
// One length byte, 50 title bytes and one padding byte make 52; level, four rectangle sides and
// page add 24, which gives 76, and four zero bytes fill the entry up to 80.
constexpr size_t outlineEntrySize = 80;
// The smallest metafile: its header record.
constexpr size_t emfMinHeader = 88;

std::string fileText(const QString& name) {
    return "\"" + name.toStdString() + "\"";
}

// Builds the number from its bytes, lowest first, so the result does not depend on the machine.
// The position ends four bytes further on, which the chain code relies on: after a page number the
// next call reads the next link.
int32_t readI32(TBkStream& s) {
    uint8_t b[4];
    if (s.Read(b, 4) != 4)
        throw EBkFileError("the page data ends early");
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
}

// The count must not be negative. The record readers ensure this by first requiring the next link
// to lie at least 12 bytes past the record's start.
std::vector<uint8_t> readBytes(TBkStream& s, int64_t from, int64_t count) {
    std::vector<uint8_t> out(static_cast<size_t>(count));
    s.Seek(from, TBkStream::soBeginning);
    if (s.Read(out.data(), out.size()) != out.size())
        throw EBkFileError("the page data ends early");
    return out;
}

// Days since 1899-12-30, the fraction the time of day (local time).
double pageFileDate() {
    const QDateTime now = QDateTime::currentDateTime();
    // For 1900-01-01 at 06:00 this gives 2.25: two whole days and a quarter of the 86400000
    // milliseconds in a day.
    return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) +
           now.time().msecsSinceStartOfDay() / 86400000.0;
}

bool emfMarkAt(std::span<const uint8_t> bytes, int64_t offset) {
    // The range test comes first, so a short file can be probed at offsets it does not reach and
    // simply gives no match.
    return offset >= 0 && offset + 4 <= static_cast<int64_t>(bytes.size()) &&
           std::memcmp(bytes.data() + offset, "EMF\0", 4) == 0;
}

bool runOfH(std::span<const uint8_t> bytes, size_t from, size_t count) {
    if (bytes.size() < from + count)
        return false;
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                       bytes.begin() + static_cast<std::ptrdiff_t>(from + count),
                       [](uint8_t b) { return b == 'H'; });
}

// The first page's metafile signature lies 49 bytes past the header; the older sizes are tried
// first. A file of coded pages shows no signature: our own headers are known by their marks.
int detectHeaderSize(TBkStream& s) {
    const int64_t size = s.Size();
    // 192 bytes are enough for the farthest probe below: 128 + 49 + 4 = 181.
    std::vector<uint8_t> head = readBytes(s, 0, std::min<int64_t>(size, 192));
    // The 49 is made up of the record's number and next link, 8 bytes, and the 41 bytes that come
    // before the letters EMF in a metafile. With a 128-byte header the letters therefore stand at
    // offset 177.
    for (int candidate : {124, 120, 96, 128})
        if (emfMarkAt(head, candidate + 49))
            return candidate;
    const bool marked =
        head.size() >= 4 && head[0] == 3 && head[1] == 0 && head[2] == 50 && head[3] == 0;
    // This is the layout writeHeader produces: 26 bytes, then a run of 100 marks. It recognises
    // files whose pages are coded and files that hold a header but no page.
    if (marked && runOfH(head, 26, 100))
        return 128;
    if (marked && runOfH(head, 19, 101))
        return 124;
    // Scan block by block, overlapping by three bytes.
    std::vector<uint8_t> block;
    for (int64_t from = 0; from + 4 <= size; from += copyBlock) {
        // The three extra bytes catch a signature that crosses a block border: one that starts at
        // offset 10239 ends at 10242, the last byte of the first block. The test against 49
        // further down keeps the resulting header size from going negative.
        block = readBytes(s, from, std::min<int64_t>(size - from, copyBlock + 3));
        for (size_t i = 0; i + 4 <= block.size(); ++i)
            if (std::memcmp(block.data() + i, "EMF\0", 4) == 0 &&
                from + static_cast<int64_t>(i) >= 49)
                return static_cast<int>(
                    std::min<int64_t>(from + static_cast<int64_t>(i) - 49, INT32_MAX));
    }
    // With no signature and no marks the current header size is assumed. readHeader then rejects
    // the data if it is shorter than that.
    return TBkPageList::HeaderSize;
}

// Records are numbered from 1 without gaps, so a different number means that the link or the
// remembered offset led to the wrong place.
void checkPageNumber(int32_t found, int expected) {
    if (found != expected)
        throw EBkFileError("record " + std::to_string(expected) + " carries page number " +
                           std::to_string(found));
}

std::string pageText(int number) {
    return "page " + std::to_string(number) + ": ";
}

// The hyperlink list of a plain record: a count, then rectangle, length and bytes per link. It
// must fill `bytes` exactly.
THyperlinkList parseHyperlinks(std::span<const uint8_t> bytes) {
    classlib::ByteReader r(bytes);
    const int32_t count = r.i32();
    // A link takes at least 20 bytes, four sides and a length. Dividing the room left by 20 keeps
    // a damaged count from causing a huge reservation.
    if (!r.ok() || count < 0 || static_cast<size_t>(count) > r.remaining() / 20)
        throw EBkFileError("the hyperlink count does not fit the record");
    THyperlinkList links;
    links.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        THyperlink link;
        link.Area.Left = r.i32();
        link.Area.Top = r.i32();
        link.Area.Right = r.i32();
        link.Area.Bottom = r.i32();
        const int32_t length = r.i32();
        // The length is checked against the bytes left before the text is taken, so a link cannot
        // reach beyond its own record.
        if (!r.ok() || length < 0 || static_cast<size_t>(length) > r.remaining())
            throw EBkFileError("a hyperlink runs past its record");
        const auto text = r.bytes(static_cast<size_t>(length));
        link.Link.assign(text.begin(), text.end());
        links.push_back(std::move(link));
    }
    if (r.remaining() != 0)
        throw EBkFileError("bytes left over after the hyperlinks");
    return links;
}

std::unique_ptr<classlib::TMetafile> metafileOf(std::span<const uint8_t> bytes) {
    auto page = std::make_unique<classlib::TMetafile>();
    // Whatever the metafile class throws becomes an EBkFileError, the type that readRecord and
    // checkRecords catch in order to add the page number.
    try {
        page->LoadFromBytes(bytes);
    } catch (const std::exception& e) {
        throw EBkFileError(e.what());
    }
    return page;
}

// The length a plain record's metafile states in its header, checked against the room it has.
size_t statedMetafileLength(std::span<const uint8_t> body) {
    if (body.size() < emfMinHeader)
        throw EBkFileError("the page is too short for a metafile");
    // A metafile header states the total size in bytes at offset 48. That number separates the
    // page from the links behind it: in a body of 1027 bytes with a stated length of 1000, the
    // last 27 are one link with a three-letter target, 4 + 20 + 3.
    classlib::ByteReader r(body, 48);
    const uint32_t length = r.u32();
    if (length < emfMinHeader || length > body.size())
        throw EBkFileError("the metafile's length (" + std::to_string(length) +
                           " bytes) does not fit its record");
    return length;
}

// For streams that have left memory or never used it. While the bytes are in memory both pointers
// are empty and the result is null.
QFile* bkStreamFile(std::unique_ptr<QTemporaryFile>& temp, std::unique_ptr<QFile>& user) {
    return temp ? static_cast<QFile*>(temp.get()) : user.get();
}

} // namespace

// ================================================================= TBkStream

TBkStream::TBkStream(int64_t memoryLimit) : memoryLimit_(memoryLimit) {}

// Opened for reading only. No temporary file is made, and that is how Write recognises a stream it
// must refuse.
TBkStream::TBkStream(const QString& fileName) : inMemory_(false) {
    userFile_ = std::make_unique<QFile>(fileName);
    if (!userFile_->open(QIODevice::ReadOnly))
        throw EBkFileError("Cannot open file " + fileText(fileName) + ": " +
                           userFile_->errorString().toStdString());
}

TBkStream::~TBkStream() {
    std::lock_guard lock(lock_);
    if (temp_) {
        // The name is fetched first because the object that knows it is gone after the reset. The
        // second removal covers a file that is still there.
        const QString name = temp_->fileName();
        temp_.reset(); // removes the file
        if (!name.isEmpty() && QFile::exists(name))
            QFile::remove(name);
    }
}

bool TBkStream::InMemory() const {
    std::lock_guard lock(lock_);
    return inMemory_;
}

QString TBkStream::TempFileName() const {
    std::lock_guard lock(lock_);
    return temp_ ? temp_->fileName() : QString();
}

// Returns fewer bytes than asked for near the end, and 0 at the end or on a read error. Callers
// that need an exact amount compare the result themselves.
size_t TBkStream::Read(void* buffer, size_t count) {
    std::lock_guard lock(lock_);
    if (inMemory_) {
        const auto size = static_cast<int64_t>(memory_.size());
        // Seek may leave the position beyond the end, so this test also keeps the subtraction
        // below from going negative.
        if (position_ >= size || count == 0)
            return 0;
        const size_t n = std::min<size_t>(count, static_cast<size_t>(size - position_));
        std::memcpy(buffer, memory_.data() + position_, n);
        position_ += static_cast<int64_t>(n);
        return n;
    }
    QFile* file = bkStreamFile(temp_, userFile_);
    const qint64 n = file->read(static_cast<char*>(buffer), static_cast<qint64>(count));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void TBkStream::Write(const void* buffer, size_t count) {
    std::lock_guard lock(lock_);
    if (count == 0)
        return;
    if (inMemory_) {
        // A write may overwrite, extend or do both: with 10 bytes held, 4 bytes written at
        // position 8 give a size of 12. If the position lies beyond the end, the resize fills the
        // gap with zeros.
        const auto end = static_cast<size_t>(position_) + count;
        if (memory_.size() < end)
            memory_.resize(end);
        std::memcpy(memory_.data() + position_, buffer, count);
        position_ = static_cast<int64_t>(end);
        // Only going over the limit moves the data out. A store that is exactly full stays in
        // memory, which is what LoadFromStream counts on.
        if (static_cast<int64_t>(memory_.size()) > memoryLimit_)
            spill();
        return;
    }
    if (!temp_)
        throw EBkFileError("A page file opened for reading cannot be written");
    // Flushed at once: a full disk must not surface later as pages read back short.
    if (temp_->write(static_cast<const char*>(buffer), static_cast<qint64>(count)) !=
            static_cast<qint64>(count) ||
        !temp_->flush())
        throw EBkFileError("Cannot write the temporary page file " + fileText(temp_->fileName()) +
                           ": " + temp_->errorString().toStdString());
}

// Runs with the stream's lock held by Write. The members change only after the whole content is
// written and flushed, so a failure leaves the bytes in memory and the stream still in memory
// mode.
void TBkStream::spill() {
    auto temp = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/BkPXXXXXX"));
    temp->setAutoRemove(true);
    if (!temp->open())
        throw EBkFileError("Cannot create a temporary page file in " + fileText(QDir::tempPath()) +
                           ": " + temp->errorString().toStdString());
    // The pages lie in the common temporary directory, so access is narrowed to the owner before
    // any page data is written.
    temp->setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const auto size = static_cast<qint64>(memory_.size());
    if (temp->write(reinterpret_cast<const char*>(memory_.data()), size) != size ||
        !temp->flush())
        throw EBkFileError("Cannot write the temporary page file " + fileText(temp->fileName()) +
                           ": " + temp->errorString().toStdString());
    // Writing left the file at its end. The next read or write has to go on from the logical
    // position, which may be elsewhere.
    temp->seek(position_);
    temp_ = std::move(temp);
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint8_t>().swap(memory_);
    inMemory_ = false;
}

// Stops at 0 but not at the end, so a target beyond the data is allowed. Position and Size take
// the same lock again, and callers may hold it through LockStream, so the lock has to be one that
// its owner can enter repeatedly.
int64_t TBkStream::Seek(int64_t offset, TSeekOrigin origin) {
    std::lock_guard lock(lock_);
    const int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? Position() : Size();
    const int64_t target = std::max<int64_t>(0, base + offset);
    if (inMemory_)
        position_ = target;
    else
        bkStreamFile(temp_, userFile_)->seek(target);
    return target;
}

int64_t TBkStream::Position() const {
    std::lock_guard lock(lock_);
    if (inMemory_)
        return position_;
    return temp_ ? temp_->pos() : userFile_->pos();
}

int64_t TBkStream::Size() const {
    std::lock_guard lock(lock_);
    if (inMemory_)
        return static_cast<int64_t>(memory_.size());
    return temp_ ? temp_->size() : userFile_->size();
}

void TBkStream::SaveToStream(QIODevice& dest) {
    // Held for the whole copy, so that no other thread can move the position between two blocks.
    std::lock_guard lock(lock_);
    const int64_t saved = Position();
    Seek(0, soBeginning);
    std::vector<char> block(copyBlock);
    for (;;) {
        const size_t n = Read(block.data(), block.size());
        if (n == 0)
            break;
        if (dest.write(block.data(), static_cast<qint64>(n)) != static_cast<qint64>(n)) {
            // The position is put back on failure too, because seekToPage starts its walk from
            // wherever the stream stands.
            Seek(saved, soBeginning);
            throw EBkFileError("Cannot write the page file: " + dest.errorString().toStdString());
        }
    }
    Seek(saved, soBeginning);
}

void TBkStream::SaveToFile(platform::TFileWriter& dest) {
    std::lock_guard lock(lock_);
    const int64_t saved = Position();
    Seek(0, soBeginning);
    std::vector<char> block(copyBlock);
    // Here the writer reports errors by throwing, so the position is restored in a catch block and
    // the error is passed on unchanged.
    try {
        for (;;) {
            const size_t n = Read(block.data(), block.size());
            if (n == 0)
                break;
            dest.Write(block.data(), n);
        }
    } catch (...) {
        Seek(saved, soBeginning);
        throw;
    }
    Seek(saved, soBeginning);
}

// ================================================================= TBkCompress

TBkCompress::TBkCompress() {
    // Starts with a balanced tree in which node i has the children 2i + 1 and 2i + 2. Nodes 0 to
    // 255 are inner nodes with 0 as the root, and the leaves begin at 256, so byte value v sits at
    // leaf v + 256.
    up_[0] = 0;
    for (int i = 1; i <= 512; ++i)
        up_[i] = static_cast<uint16_t>((i - 1) / 2);
    for (int i = 0; i < 256; ++i) {
        left_[i] = static_cast<uint16_t>(2 * i + 1);
        right_[i] = static_cast<uint16_t>(2 * i + 2);
    }
}

// Shortens the path of the symbol just coded by moving nodes up two levels at a time. In the
// starting tree byte 0 lies 8 steps below the root; after one call it lies 4 below, by way of 63,
// 15 and 3. Coder and decoder must make the same call after every symbol, or their trees drift
// apart.
void TBkCompress::splay(int symbol) {
    int a = symbol + 256;
    do {
        const int c = up_[a];
        // A parent of 0 is the root. There is no grandparent to exchange with, so the loop ends.
        if (c != 0) {
            const int d = up_[c];
            int b = left_[d];
            // Finds the parent's sibling b and puts a in its place under the grandparent d.
            if (c == b) {
                b = right_[d];
                right_[d] = static_cast<uint16_t>(a);
            } else {
                left_[d] = static_cast<uint16_t>(a);
            }
            // Then b takes the place that a left under c, so every inner node still has two
            // children and both parent links can be set to match.
            if (a == left_[c])
                left_[c] = static_cast<uint16_t>(b);
            else
                right_[c] = static_cast<uint16_t>(b);
            up_[a] = static_cast<uint16_t>(d);
            up_[b] = static_cast<uint16_t>(c);
            a = d;
        } else {
            a = c;
        }
    } while (a != 0);
}

// The walk goes from leaf to root, but the decoder goes from root to leaf, so the bits are
// collected and then sent in reverse. With a fresh tree byte 0 gives seven 0 bits and a 1; filled
// from the lowest bit, that is the output byte 128.
void TBkCompress::Compress(uint8_t symbol, std::vector<uint8_t>& out) {
    bool bits[256];
    int depth = 0;
    // A tree with 256 inner nodes is at most 256 steps deep, which is also the size of the bit
    // buffer.
    for (int a = symbol + 256; a != 0 && depth < 256;) {
        const int c = up_[a];
        bits[depth++] = right_[c] == a;
        a = c;
    }
    while (depth > 0) {
        if (bits[--depth])
            outByte_ |= storeBitMask[bitPos_];
        if (bitPos_ == 7) {
            out.push_back(outByte_);
            bitPos_ = 0;
            outByte_ = 0;
        } else {
            ++bitPos_;
        }
    }
    splay(symbol);
}

// Writes out a partly filled byte with its upper bits at 0. If the last bit completed a byte there
// is nothing to add.
void TBkCompress::Flush(std::vector<uint8_t>& out) {
    if (bitPos_ != 0)
        out.push_back(outByte_);
    bitPos_ = 0;
    outByte_ = 0;
}

// Follows one bit per step from the root until it reaches a leaf, then adjusts the tree as
// Compress did. A byte may hold the end of one symbol and the start of the next, so the bit
// position and current byte are kept between calls, while pos counts the input bytes taken.
uint8_t TBkCompress::Expand(std::span<const uint8_t> in, size_t& pos) {
    if (!expanding_) {
        expanding_ = true;
        bitPos_ = 7; // the first bit fetches a byte
    }
    int a = 0;
    while (a < 256) {
        if (bitPos_ == 7) {
            // Checked before each byte is fetched, so data that is cut short ends in an error and
            // not in a read past the input.
            if (pos >= in.size())
                throw EBkFileError("coded page data runs past its length");
            inByte_ = in[pos++];
            bitPos_ = 0;
        } else {
            ++bitPos_;
        }
        a = (inByte_ & storeBitMask[bitPos_]) ? right_[a] : left_[a];
    }
    const int symbol = a - 256;
    splay(symbol);
    return static_cast<uint8_t>(symbol);
}

std::vector<uint8_t> TBkCompress::CompressBytes(std::span<const uint8_t> plain) {
    // Each call starts with a fresh tree, so a page can be decoded without the pages before it.
    TBkCompress coder;
    std::vector<uint8_t> out;
    out.reserve(plain.size() / 2 + 16);
    for (uint8_t b : plain)
        coder.Compress(b, out);
    coder.Flush(out);
    return out;
}

// The plain length tells the decoder where to stop, because the padding bits of the last byte
// carry no end mark. 100 coded bytes can stand for 800 plain bytes at most, and a larger claim is
// refused before memory is reserved for it.
std::vector<uint8_t> TBkCompress::ExpandBytes(std::span<const uint8_t> coded, size_t plainLength) {
    // Every symbol takes at least one bit.
    if (plainLength > coded.size() * 8)
        throw EBkFileError("coded page data runs past its length");
    TBkCompress coder;
    std::vector<uint8_t> out;
    out.reserve(plainLength);
    size_t pos = 0;
    for (size_t i = 0; i < plainLength; ++i)
        out.push_back(coder.Expand(coded, pos));
    return out;
}

// ================================================================= TBkOutline

// The attached tree and what the outline's thread knows of it. Entries added on another thread
// reach the tree through its own event loop; `alive` drops what arrives after the outline went.
struct TBkOutline::Tree {
    // Owned jointly by the outline and the queued calls, so the lock and the flag still exist when
    // a call runs after the outline has gone.
    struct Shared {
        std::mutex lock;
        bool alive = true;
    };
    // Becomes null by itself when the widget is destroyed, which may happen before the outline
    // goes.
    QPointer<QTreeWidget> widget;
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};

namespace {

// Counts the ancestors, so a top-level node has level 0.
int treeLevel(const QTreeWidgetItem* item) {
    int level = 0;
    for (const QTreeWidgetItem* p = item->parent(); p; p = p->parent())
        ++level;
    return level;
}

// Places an entry as the last child of the last node above its level, or beside the last node
// of its level; deeper nodes are passed over.
void placeInTree(QTreeWidget* tree, const TBkOutlineEntry& entry, int index) {
    auto* item = new QTreeWidgetItem(QStringList(platform::fromAnsi(entry.Title)));
    // The entry's index is the only link from a node back to its data; FindPosition reads it from
    // this role.
    item->setData(0, Qt::UserRole, index);
    // The first entry goes to the top whatever its level, as there is nothing to hang it under.
    if (tree->topLevelItemCount() == 0) {
        tree->addTopLevelItem(item);
        return;
    }
    std::vector<QTreeWidgetItem*> nodes;
    // The iterator lists parents before their children. Going through the list backwards therefore
    // meets the most recently placed branch first.
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        nodes.push_back(*it);
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        const int level = treeLevel(*it);
        // An entry of level 2 after a node of level 0 becomes that node's child and so ends up at
        // level 1: missing levels are not filled in. After nodes of levels 0, 1 and 2, an entry of
        // level 1 passes over the last one and joins the second.
        if (level < entry.Level) {
            (*it)->addChild(item);
            return;
        }
        if (level == entry.Level) {
            if (QTreeWidgetItem* parent = (*it)->parent())
                parent->addChild(item);
            else
                tree->addTopLevelItem(item);
            return;
        }
    }
    // Reached only with a negative level, since a top-level node matches any level from 0 up. No
    // tree took the item, so it is freed here.
    delete item;
}

} // namespace

TBkOutline::TBkOutline() = default;

TBkOutline::~TBkOutline() {
    if (tree_) {
        // Taking the shared lock waits for a placement that is already running. Queued calls that
        // come later find the flag down and do nothing.
        std::lock_guard lock(tree_->shared->lock);
        tree_->shared->alive = false;
    }
}

// The caller holds the outline's lock, because entries_ is read here.
void TBkOutline::addToTree(size_t index) {
    if (!tree_ || !tree_->widget)
        return;
    QTreeWidget* widget = tree_->widget;
    // A copy, since the queued call runs later, without the outline's lock, when the vector may
    // have grown or been cleared.
    const TBkOutlineEntry entry = entries_[index];
    if (QThread::currentThread() == widget->thread()) {
        placeInTree(widget, entry, static_cast<int>(index));
        return;
    }
    // The call gets its own hold on the shared state and its own guarded pointer. It never touches
    // the outline itself, which may no longer exist.
    std::shared_ptr<Tree::Shared> shared = tree_->shared;
    QPointer<QTreeWidget> guarded = widget;
    QMetaObject::invokeMethod(
        widget,
        [shared, guarded, entry, index] {
            std::lock_guard lock(shared->lock);
            if (shared->alive && guarded)
                placeInTree(guarded, entry, static_cast<int>(index));
        },
        Qt::QueuedConnection);
}

void TBkOutline::AddNode(const std::string& title, int level, const classlib::TRect& rect,
                         int page) {
    std::lock_guard lock(lock_);
    TBkOutlineEntry entry;
    // Cuts at 50 bytes, the most that an entry of the saved form can hold.
    entry.Title = title.substr(0, outlineTitleMax);
    entry.Level = level;
    entry.Rect = rect;
    entry.Page = page;
    entries_.push_back(std::move(entry));
    addToTree(entries_.size() - 1);
}

void TBkOutline::Clear() {
    std::lock_guard lock(lock_);
    entries_.clear();
    // Widgets may be touched only on their own thread, so from another thread just the entries are
    // cleared.
    if (tree_ && tree_->widget && QThread::currentThread() == tree_->widget->thread())
        tree_->widget->clear();
}

// Detaches the old tree first, so that calls still queued for it are dropped, then fills the new
// one from the entries. Call it on the tree's thread, since it changes the widget directly. Null
// only detaches.
void TBkOutline::SetTreeNodes(QTreeWidget* tree) {
    std::lock_guard lock(lock_);
    if (tree_) {
        std::lock_guard treeLock(tree_->shared->lock);
        tree_->shared->alive = false;
    }
    tree_.reset();
    if (!tree)
        return;
    tree_ = std::make_unique<Tree>();
    tree_->widget = tree;
    tree->setUpdatesEnabled(false);
    tree->clear();
    for (size_t i = 0; i < entries_.size(); ++i)
        placeInTree(tree, entries_[i], static_cast<int>(i));
    tree->setUpdatesEnabled(true);
}

QTreeWidget* TBkOutline::TreeNodes() const {
    std::lock_guard lock(lock_);
    return tree_ ? tree_->widget.data() : nullptr;
}

void TBkOutline::FindPosition(const QTreeWidgetItem* node, classlib::TRect& rect, int& page) const {
    std::lock_guard lock(lock_);
    // The results are cleared first, so a null node, a node of another tree or an index out of
    // range gives an empty rectangle and page 0.
    rect = classlib::TRect();
    page = 0;
    if (!node || !tree_ || node->treeWidget() != tree_->widget)
        return;
    bool ok = false;
    const int index = node->data(0, Qt::UserRole).toInt(&ok);
    if (!ok || index < 0 || static_cast<size_t>(index) >= entries_.size())
        return;
    rect = entries_[static_cast<size_t>(index)].Rect;
    page = entries_[static_cast<size_t>(index)].Page;
}

std::vector<TBkOutlineEntry> TBkOutline::Entries() const {
    std::lock_guard lock(lock_);
    return entries_;
}

int TBkOutline::Count() const {
    std::lock_guard lock(lock_);
    return static_cast<int>(entries_.size());
}

std::vector<uint8_t> TBkOutline::SaveToBytes() const {
    std::lock_guard lock(lock_);
    classlib::ByteWriter w;
    w.i32(static_cast<int32_t>(entries_.size()));
    for (const TBkOutlineEntry& e : entries_) {
        const size_t start = w.size();
        const size_t n = std::min<size_t>(e.Title.size(), outlineTitleMax);
        w.u8(static_cast<uint8_t>(n));
        w.raw(std::span(reinterpret_cast<const uint8_t*>(e.Title.data()), n));
        // A title of 5 bytes is followed by 46 zeros: 1 + 5 + 46 = 52, the offset at which
        // LoadFromBytes looks for the level.
        w.zeros(outlineTitleMax - n + 1); // the rest of the title and the padding
        w.i32(e.Level);
        w.i32(e.Rect.Left);
        w.i32(e.Rect.Top);
        w.i32(e.Rect.Right);
        w.i32(e.Rect.Bottom);
        w.i32(e.Page);
        w.zeros(outlineEntrySize - (w.size() - start)); // the tree node: meaningless on disk
    }
    return std::move(w.bytes());
}

void TBkOutline::LoadFromBytes(std::span<const uint8_t> bytes) {
    classlib::ByteReader r(bytes);
    const int32_t count = r.i32();
    // Dividing the room left by 80 bounds the count before memory is reserved. Bytes after the
    // last entry are accepted.
    if (!r.ok() || count < 0 || static_cast<size_t>(count) > r.remaining() / outlineEntrySize)
        throw EBkFileError("the outline's entry count does not fit its data");
    std::vector<TBkOutlineEntry> loaded;
    loaded.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        // Taking all 80 bytes at once steps over the unused tail, and the inner reader works with
        // offsets inside this entry.
        const auto raw = r.bytes(outlineEntrySize);
        classlib::ByteReader e(raw);
        TBkOutlineEntry entry;
        const size_t n = std::min<size_t>(e.u8(), outlineTitleMax);
        const auto title = e.bytes(n);
        entry.Title.assign(title.begin(), title.end());
        // Skips whatever is left of the title field, so the level is found at the same place for
        // every title length.
        e.seek(52);
        entry.Level = e.i32();
        entry.Rect.Left = e.i32();
        entry.Rect.Top = e.i32();
        entry.Rect.Right = e.i32();
        entry.Rect.Bottom = e.i32();
        entry.Page = e.i32();
        loaded.push_back(std::move(entry));
    }
    // Locked only now: the data was parsed into a separate list, so an error above leaves the old
    // entries as they were.
    std::lock_guard lock(lock_);
    entries_ = std::move(loaded);
    if (tree_ && tree_->widget && QThread::currentThread() == tree_->widget->thread()) {
        QTreeWidget* tree = tree_->widget;
        tree->clear();
        for (size_t i = 0; i < entries_.size(); ++i)
            placeInTree(tree, entries_[i], static_cast<int>(i));
    }
}

// ================================================================= TBkPageList

struct TBkPageList::Record {
    std::unique_ptr<classlib::TMetafile> page;
    // No value means that the record has no link section. An empty list means that it has one with
    // a count of 0.
    std::optional<THyperlinkList> links;
};

TBkPageList::TBkPageList() : stream_(std::make_unique<TBkStream>(DefaultMemoryLimit)) {}

TBkPageList::~TBkPageList() = default;

void TBkPageList::SetStream(std::unique_ptr<TBkStream> stream) {
    std::lock_guard lock(lock_);
    stream_ = std::move(stream);
    // Remembered offsets belong to the old stream and mean nothing in the new one.
    starts_.clear();
}

int TBkPageList::Count() const {
    std::lock_guard lock(lock_);
    return count_;
}

bool TBkPageList::Compression() const {
    std::lock_guard lock(lock_);
    return compression_;
}

// The header has a single flag for all records, and readRecord decodes by the current value, so
// set this before the first page is added.
void TBkPageList::SetCompression(bool value) {
    std::lock_guard lock(lock_);
    compression_ = value;
}

int TBkPageList::HeaderBytes() const {
    std::lock_guard lock(lock_);
    return headerBytes_;
}

void TBkPageList::Clear() {
    std::lock_guard lock(lock_);
    count_ = 0;
    starts_.clear();
}

// The caller holds the list's lock. The offsets must match readHeader: the count is at 8, the date
// at 16, the compression flag at 25 and the run of marks at 26, and two zeros bring the total to
// 128.
void TBkPageList::writeHeader() {
    classlib::ByteWriter w;
    w.u16(3);
    w.u16(50);
    w.zeros(4);
    w.i32(count_);
    w.zeros(4);
    const double date = pageFileDate();
    uint64_t bits;
    // The date goes out as its bit pattern, low half first, so it needs no conversion through text
    // or integers.
    std::memcpy(&bits, &date, 8);
    w.u32(static_cast<uint32_t>(bits));
    w.u32(static_cast<uint32_t>(bits >> 32));
    w.u8(0);
    w.u8(compression_ ? 1 : 0);
    for (int i = 0; i < 100; ++i)
        w.u8('H');
    w.zeros(2);
    stream_->LockStream(); // the list's lock is held: list, then stream

    stream_->Seek(0, TBkStream::soBeginning);
    stream_->Write(w.bytes().data(), w.size());
    stream_->UnlockStream();
    headerBytes_ = HeaderSize;
}

// Rewrites the header with the final count. Without this call it still says 1, the value at the
// first page, and a loader that trusts the header would show one page.
void TBkPageList::Finish() {
    std::lock_guard lock(lock_);
    if (stream_)
        writeHeader();
}

void TBkPageList::AddPage(const classlib::TMetafile& page) {
    appendRecord(page, nullptr, false);
}

void TBkPageList::AddPageEx(const classlib::TMetafile& page, const THyperlinkList* hyperlinks) {
    appendRecord(page, hyperlinks, true);
}

void TBkPageList::appendRecord(const classlib::TMetafile& page, const THyperlinkList* hyperlinks,
                               bool withLinks) {
    // The page is turned into bytes before any lock is taken, so a slow page does not hold up
    // readers.
    const std::vector<uint8_t> plain = page.SaveToBytes();
    std::unique_lock lock(lock_);
    // Read once and used for the whole record, so its coding and its layout agree even if the
    // setting changes while the lock is free.
    const bool coded = compression_;
    lock.unlock();
    // Coding takes the time; it needs no lock.
    std::vector<uint8_t> codedBytes;
    if (coded)
        codedBytes = TBkCompress::CompressBytes(plain);
    const std::span<const uint8_t> body = coded ? codedBytes : plain;
    lock.lock();
    if (!stream_)
        throw EBkError("The page list has no stream");
    ++count_;
    // The first page brings the header with it; the seek to the end below then places the record
    // right behind it.
    if (count_ == 1)
        writeHeader();
    TBkStream& s = *stream_;
    s.LockStream();
    // Releases the stream on every way out, including an exception from Write.
    struct Unlock {
        TBkStream& s;
        ~Unlock() { s.UnlockStream(); }
    } unlock{s};
    const int64_t start = s.Seek(0, TBkStream::soEnd);
    // The record is put together first and written in one piece: a spilled store then costs one
    // write per page, not a seek back to patch the next link.
    classlib::ByteWriter w;
    w.bytes().reserve(body.size() + 64);
    w.i32(count_);
    w.i32(0); // the next link, known once the record is complete
    // A coded record holds the plain length and then the coded bytes; no hyperlinks are stored in
    // it.
    if (coded) {
        w.i32(static_cast<int32_t>(plain.size()));
        w.raw(body);
    } else {
        w.raw(body);
        // AddPageEx writes a count even when the list is null, so such a page reads back with an
        // empty list, while a page from AddPage reads back with none.
        if (withLinks) {
            w.i32(hyperlinks ? static_cast<int32_t>(hyperlinks->size()) : 0);
            if (hyperlinks)
                for (const THyperlink& link : *hyperlinks) {
                    w.i32(link.Area.Left);
                    w.i32(link.Area.Top);
                    w.i32(link.Area.Right);
                    w.i32(link.Area.Bottom);
                    w.i32(static_cast<int32_t>(link.Link.size()));
                    w.raw(std::span(reinterpret_cast<const uint8_t*>(link.Link.data()),
                                    link.Link.size()));
                }
        }
    }
    w.i32(static_cast<int32_t>(start));
    // The next link is the start plus the full record size. With 128 as the start and a metafile
    // of 1000 bytes without links, the record takes 8 + 1000 + 4 = 1012 bytes, so the link is 1140
    // and the back link at 1136 says 128.
    w.putU32At(4, static_cast<uint32_t>(start + static_cast<int64_t>(w.size())));
    s.Write(w.bytes().data(), w.size());
    rememberStart(count_, start);
}

void TBkPageList::rememberStart(int number, int64_t start) {
    // The number may have been read from a damaged record, so values outside the list are ignored
    // and do not enlarge the table.
    if (number < 1 || number > count_)
        return;
    // New slots are 0, which seekToPage takes to mean not yet known.
    if (starts_.size() < size_t(count_))
        starts_.resize(size_t(count_), 0);
    starts_[size_t(number - 1)] = start;
}

// Walks the neighbour links from the current position to record `number`; the walk is bounded
// and every link checked, so a damaged chain cannot loop or leave the stream.
void TBkPageList::seekToPage(int number) {
    TBkStream& s = *stream_;
    const int64_t size = s.Size();
    const int64_t first = headerBytes_;
    if (number == 1) {
        s.Seek(first, TBkStream::soBeginning);
        return;
    }
    // A remembered start is checked by the reader (page number and back link) like a walked one.
    if (size_t(number) <= starts_.size() && starts_[size_t(number - 1)] > 0) {
        s.Seek(starts_[size_t(number - 1)], TBkStream::soBeginning);
        return;
    }
    auto damaged = [] { return EBkFileError("the page chain is damaged"); };
    int64_t pos = s.Position();
    // At the end of the stream, where loading and appending leave it, no record starts. The last
    // four bytes are the last record's back link, so the walk enters the chain from there.
    if (pos >= size || pos < first) {
        if (size - 4 < first + 12)
            throw damaged();
        s.Seek(size - 4, TBkStream::soBeginning);
        pos = readI32(s);
        if (pos < first || pos > size - 12)
            throw damaged();
        s.Seek(pos, TBkStream::soBeginning);
    }
    int current = readI32(s);
    // Each record passed on the way is noted, so a later jump to it needs no walk.
    rememberStart(current, pos);
    for (int steps = 0; current != number; ++steps) {
        // An intact chain needs fewer steps than there are pages, so more than this means that the
        // links go round in circles.
        if (steps > count_ + 1)
            throw damaged();
        if (current < number) {
            // The position is just behind the page number, which is where the next link stands. It
            // must lead forward and leave room for a smallest record of 12 bytes.
            const int64_t next = readI32(s);
            if (next <= pos + 8 || next > size - 12)
                throw damaged();
            pos = next;
        } else {
            if (pos - 4 < first + 8)
                throw damaged();
            // The four bytes before a record are the back link of the one before it. Going from
            // page 5 to page 3 reads two of them.
            s.Seek(pos - 4, TBkStream::soBeginning);
            const int64_t back = readI32(s);
            if (back < first || back > pos - 12)
                throw damaged();
            pos = back;
        }
        s.Seek(pos, TBkStream::soBeginning);
        current = readI32(s);
        rememberStart(current, pos);
    }
    // The page number has been read already; the position goes back so that the caller finds the
    // record's start.
    s.Seek(pos, TBkStream::soBeginning);
}

// Needs the list's lock and a number between 1 and the count. On success the stream is left at the
// start of the following record, so reading pages in order needs no search.
TBkPageList::Record TBkPageList::readRecord(int number, bool wantLinks) {
    TBkStream& s = *stream_;
    s.LockStream();
    struct Unlock {
        TBkStream& s;
        ~Unlock() { s.UnlockStream(); }
    } unlock{s};
    try {
        seekToPage(number);
        const int64_t start = s.Position();
        const int64_t size = s.Size();
        checkPageNumber(readI32(s), number);
        const int64_t next = readI32(s);
        // 12 bytes is an empty record, number and two links. The next link of the last record
        // equals the stream's size, so that value is allowed.
        if (next < start + 12 || next > size)
            throw EBkFileError("the record runs past the end of the pages");
        // The body lies between the two links. Reading it leaves the position on the back link,
        // which the next check reads.
        const std::vector<uint8_t> body = readBytes(s, start + 8, next - 4 - (start + 8));
        if (readI32(s) != start)
            throw EBkFileError("the record's back link is wrong");
        Record record;
        if (compression_) {
            classlib::ByteReader r(body);
            const int32_t plainLength = r.i32();
            if (!r.ok() || plainLength < 0)
                throw EBkFileError("the coded page has no valid length");
            const std::vector<uint8_t> plain = TBkCompress::ExpandBytes(
                std::span(body).subspan(4), static_cast<size_t>(plainLength));
            record.page = metafileOf(plain);
        } else {
            // A plain body may hold links after the metafile, so only the stated length is handed
            // to the metafile class.
            const size_t length = statedMetafileLength(body);
            record.page = metafileOf(std::span(body).first(length));
            if (wantLinks && length < body.size())
                record.links = parseHyperlinks(std::span(body).subspan(length));
        }
        return record;
    } catch (const EBkFileError& e) {
        throw EBkFileError(pageText(number) + e.what());
    }
}

std::unique_ptr<classlib::TMetafile> TBkPageList::GetPage(int number) {
    std::lock_guard lock(lock_);
    // A number outside the list gives null; a damaged record throws.
    if (number < 1 || number > count_ || !stream_)
        return nullptr;
    return readRecord(number, false).page;
}

void TBkPageList::GetPageEx(int number, std::unique_ptr<classlib::TMetafile>& page,
                            std::optional<THyperlinkList>& hyperlinks) {
    // Cleared before anything else, so the caller does not keep an earlier page if the number is
    // out of range or the record is damaged.
    page.reset();
    hyperlinks.reset();
    std::lock_guard lock(lock_);
    if (number < 1 || number > count_ || !stream_)
        return;
    Record record = readRecord(number, true);
    page = std::move(record.page);
    hyperlinks = std::move(record.links);
}

void TBkPageList::AddOutline(int level, const std::string& title, int page,
                             const classlib::TRect& rect) {
    outline_.AddNode(title, level, rect, page);
}

namespace {

// What a header says and where the pages start.
struct HeaderFacts {
    int size = TBkPageList::HeaderSize;
    int count = -1; // -1: the header gives none
    bool compression = false;
};

HeaderFacts readHeader(TBkStream& s) {
    HeaderFacts h;
    h.size = detectHeaderSize(s);
    // Also covers data in which no header was recognised and the default size was assumed.
    if (h.size > s.Size())
        throw EBkFileError("the file is shorter than a page file's header");
    const std::vector<uint8_t> head = readBytes(s, 0, std::min(h.size, 128));
    classlib::ByteReader r(head);
    switch (h.size) {
    case 128:
        r.seek(8);
        h.count = r.i32();
        r.seek(25);
        h.compression = r.u8() == 1;
        break;
    case 124:
        r.seek(5);
        h.count = r.i32();
        r.seek(18);
        h.compression = r.u8() == 1;
        break;
    // The case below reads no compression flag, so these files are treated as plain.
    case 120:
        r.seek(5);
        h.count = r.u8();
        h.count += r.u8() * 16;
        h.count += r.u8() * 256;
        h.count += r.u8() * 65536;
        break;
    default:
        break; // no count: the records are counted
    }
    // -1 stands for a header without a count, so a stored -1 in the two sizes that do have one
    // must be refused separately.
    if (h.count < -1 || (h.count == -1 && (h.size == 128 || h.size == 124)))
        throw EBkFileError("the header's page count is negative");
    return h;
}

// Walks every record from the header on and checks it whole; returns the number of pages.
int checkRecords(TBkStream& s, const HeaderFacts& h) {
    const int64_t size = s.Size();
    int64_t pos = h.size;
    int found = 0;
    while (pos < size) {
        const int number = found + 1;
        try {
            if (size - pos < 12)
                throw EBkFileError("the record is cut short");
            s.Seek(pos, TBkStream::soBeginning);
            checkPageNumber(readI32(s), number);
            const int64_t next = readI32(s);
            if (next < pos + 12 || next > size)
                throw EBkFileError("the record's next link points outside the file");
            const std::vector<uint8_t> body = readBytes(s, pos + 8, next - 4 - (pos + 8));
            if (readI32(s) != pos)
                throw EBkFileError("the record's back link is wrong");
            if (h.compression) {
                classlib::ByteReader r(body);
                const int32_t plainLength = r.i32();
                if (!r.ok() || plainLength < 0)
                    throw EBkFileError("the coded page has no valid length");
                // The metafile is dropped again at once; it is loaded only to prove that the page
                // can be decoded.
                metafileOf(TBkCompress::ExpandBytes(std::span(body).subspan(4),
                                                    static_cast<size_t>(plainLength)));
            } else {
                const size_t length = statedMetafileLength(body);
                metafileOf(std::span(body).first(length));
                if (length < body.size())
                    parseHyperlinks(std::span(body).subspan(length));
            }
        } catch (const EBkFileError& e) {
            throw EBkFileError(pageText(number) + e.what());
        }
        // The back link was the last thing read, so the position is now the start of the next
        // record, the same offset as its next link.
        pos = static_cast<int64_t>(s.Seek(0, TBkStream::soCurrent));
        found = number;
        if (found == INT32_MAX)
            break;
    }
    // A header may name fewer pages than there are records, in which case its number counts;
    // naming more is an error. Without a header count, the records found decide.
    if (h.count > found)
        throw EBkFileError("the header names " + std::to_string(h.count) +
                           " pages, the file holds " + std::to_string(found));
    return h.count >= 0 ? h.count : found;
}

} // namespace

// Everything is checked before the list's lock is taken, as nobody else knows the new stream yet.
// If a check fails, the list keeps its former pages.
void TBkPageList::adopt(std::unique_ptr<TBkStream> stream, const QString& what) {
    HeaderFacts h;
    int count = 0;
    try {
        if (stream->Size() == 0)
            throw EBkFileError("the file is empty");
        h = readHeader(*stream);
        count = checkRecords(*stream, h);
    } catch (const EBkFileError& e) {
        throw EBkFileError(what.toStdString() + " is not a valid page file: " + e.what());
    }
    // Leaves the position at the end, from where seekToPage enters the chain through the last back
    // link.
    stream->Seek(0, TBkStream::soEnd);
    std::lock_guard lock(lock_);
    stream_ = std::move(stream);
    starts_.clear();
    count_ = count;
    compression_ = h.compression;
    headerBytes_ = h.size;
    // The old entries point to pages that are no longer here.
    outline_.Clear();
}

void TBkPageList::LoadFromFile(const QString& fileName) {
    adopt(std::make_unique<TBkStream>(fileName), QString::fromStdString(fileText(fileName)));
}

void TBkPageList::LoadFromStream(std::span<const uint8_t> bytes) {
    // The limit equals the size and only a larger size moves data out, so loading stays in memory.
    // A page added later goes over the limit and creates the temporary file.
    auto stream = std::make_unique<TBkStream>(static_cast<int64_t>(bytes.size()));
    stream->Write(bytes.data(), bytes.size());
    adopt(std::move(stream), QStringLiteral("The data"));
}

void TBkPageList::SaveToFile(const QString& fileName) {
    // Copies the stream as it stands and does not renew the header, so call Finish first. Without
    // a stream the file gets no content.
    std::lock_guard lock(lock_);
    try {
        platform::TFileWriter file(fileName.toStdString());
        if (stream_)
            stream_->SaveToFile(file);
        file.Commit();
    } catch (const platform::EFileWriteError& e) {
        // Callers then meet the same error type as for every other page file problem.
        throw EBkFileError(e.what());
    }
}

std::vector<uint8_t> TBkPageList::SaveToBytes() {
    std::lock_guard lock(lock_);
    std::vector<uint8_t> out;
    if (!stream_)
        return out;
    stream_->LockStream();
    const int64_t saved = stream_->Position();
    out.resize(static_cast<size_t>(stream_->Size()));
    stream_->Seek(0, TBkStream::soBeginning);
    // Cut to what was really read, so a short read does not leave zeros at the end.
    out.resize(stream_->Read(out.data(), out.size()));
    stream_->Seek(saved, TBkStream::soBeginning);
    stream_->UnlockStream();
    return out;
}

} // namespace report
