/*
 * Holds lists of UTF-16 strings with attached object pointers and moves them to and from files,
 * streams, comma text and a binary property value. TWideStrings builds this on virtual primitives
 * such as Get, Insert, Delete and Clear; TWideStringList supplies them over a vector and adds
 * sorting, duplicate handling and notifications. Loading and assigning clear the list and add item
 * by item inside an update scope, so listeners hear one change instead of many. CompareStrings
 * decides both sort order and lookup, so a sorted list has to be sorted again when its language
 * changes.
 */
#include "report/controls/widestrings/wide_strings.h"

#include "platform/file_writer.h"
#include "platform/text_codec.h"

#include <QBuffer>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace {
// Keeps BeginUpdate and EndUpdate paired when an operation throws.
class UpdateScope {
public:
    explicit UpdateScope(TWideStrings& list) : list_(list) { list_.BeginUpdate(); }
    ~UpdateScope() { list_.EndUpdate(); }
    UpdateScope(const UpdateScope&) = delete;
    UpdateScope& operator=(const UpdateScope&) = delete;

private:
    TWideStrings& list_;
};

// Codes 10 to 13 are line feed, vertical tab, form feed and carriage return; the other two are
// Unicode's line and paragraph separators.
bool isLineBreak(char16_t c) {
    return (c >= 10 && c <= 13) || c == 0x2028 || c == 0x2029;
}

// Blanks count as well as commas because SetCommaText splits at both: an unquoted "a b" would come
// back as two items.
bool needsQuotes(std::u16string_view s) {
    return std::any_of(s.begin(), s.end(),
                       [](char16_t c) { return (c >= 1 && c <= 32) || c == u'"' || c == u','; });
}

bool isBlank(char16_t c) {
    return c >= 1 && c <= 32;
}

void writeBytes(QIODevice& stream, const char* data, qint64 size) {
    // A short write counts as a failure; an empty block never reaches the stream.
    if (size > 0 && stream.write(data, size) != size)
        throw EWideStreamError("Stream write error: " + stream.errorString().toStdString());
}

// Value kinds of the binary component stream.
constexpr uint8_t kValueNull = 0, kValueList = 1, kValueString = 6, kValueLString = 12,
                  kValueWString = 18, kValueUTF8String = 20;

[[noreturn]] void damaged(const char* what) {
    throw EWideStreamError(std::string("Damaged \"WideStrings\" value: ") + what);
}

// Reads four bytes, lowest first. The caller must keep pos within the data: beyond the end the
// unsigned subtraction would wrap and pass the check.
uint32_t readLength(std::span<const uint8_t> data, size_t& pos) {
    if (data.size() - pos < 4)
        damaged("length cut off");
    uint32_t n = uint32_t(data[pos]) | uint32_t(data[pos + 1]) << 8 |
                 uint32_t(data[pos + 2]) << 16 | uint32_t(data[pos + 3]) << 24;
    pos += 4;
    return n;
}
} // namespace

// ---- TWideStrings ----

TWideStrings::TWideStrings() {
    // The derived part does not exist yet during this constructor, so the base version is named
    // outright.
    TWideStrings::SetLanguage(UserDefaultLocaleId());
}

void TWideStrings::SetLanguage(LCID language) {
    Language = language;
    collator_ = QCollator(QLocaleFromLocaleId(language));
    // The new collator does not take over the old one's settings, so this is repeated at each
    // language change.
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

int TWideStrings::CompareStrings(std::u16string_view s1, std::u16string_view s2) const {
    return collator_.compare(QStringView(s1.data(), qsizetype(s1.size())),
                             QStringView(s2.data(), qsizetype(s2.size())));
}

void TWideStrings::Error(const char* message, int data) const {
    std::string text = message;
    // The first "%d" is replaced; a message without one ignores data, which is why some callers
    // pass 0.
    if (auto at = text.find("%d"); at != std::string::npos)
        text.replace(at, 2, std::to_string(data));
    throw EStringListError(text);
}

void TWideStrings::Assign(const TWideStrings& source) {
    // Without this, Clear would empty the source before it is copied.
    if (&source == this)
        return;
    UpdateScope update(*this);
    Clear();
    AddStrings(source);
}

void TWideStrings::Assign(const TAnsiStrings& source) {
    UpdateScope update(*this);
    Clear();
    AddStrings(source);
}

void TWideStrings::AssignTo(TAnsiStrings& dest) const {
    dest.clear();
    for (int i = 0; i < GetCount(); ++i)
        dest.push_back({platform::wideToAnsi(Get(i)), GetObject(i)});
}

// The last string gets a line break too: "a" and "b" give a CRLF b CRLF. SetTextStr reads that
// back as two strings, because nothing follows the final break.
WideString TWideStrings::GetTextStr() const {
    WideString out;
    for (int i = 0; i < GetCount(); ++i) {
        out += Get(i);
        out += CRLF;
    }
    return out;
}

// This version replaces by deleting and inserting, so the object is fetched first and put back.
// TWideStringList overrides it to write in place.
void TWideStrings::Put(int index, const WideString& s) {
    void* object = GetObject(index);
    Delete(index);
    InsertObject(index, s, object);
}

void TWideStrings::SetTextStr(std::u16string_view text) {
    Clear();
    size_t p = 0;
    while (p < text.size()) {
        size_t start = p;
        while (p < text.size() && !isLineBreak(text[p]))
            ++p;
        Add(WideString(text.substr(start, p - start)));
        if (p < text.size()) {
            // CR followed by LF is one break, so "a", CR LF, CR LF, "b" gives three strings with
            // an empty one in the middle.
            if (text[p] == u'\r' && p + 1 < text.size() && text[p + 1] == u'\n')
                ++p;
            ++p;
        }
    }
}

int TWideStrings::Add(const WideString& s) {
    int index = GetCount();
    Insert(index, s);
    return index;
}

// The index comes from Add and need not be the end: a sorted list may place the string elsewhere
// or return an equal entry already there, whose object is then replaced.
int TWideStrings::AddObject(const WideString& s, void* object) {
    int index = Add(s);
    PutObject(index, object);
    return index;
}

void TWideStrings::AddStrings(const TAnsiStrings& strings) {
    UpdateScope update(*this);
    for (const auto& item : strings)
        AddObject(platform::ansiToWide(item.string), item.object);
}

void TWideStrings::AddStrings(const TWideStrings& strings) {
    UpdateScope update(*this);
    const int n = strings.GetCount(); // once: adding a list to itself doubles it
    for (int i = 0; i < n; ++i)
        AddObject(strings.Get(i), strings.GetObject(i));
}

void TWideStrings::Exchange(int index1, int index2) {
    UpdateScope update(*this);
    // The first entry is held in locals because the Put below overwrites it. Objects are exchanged
    // separately, since Put leaves the object at its position.
    WideString s = Get(index1);
    void* object = GetObject(index1);
    Put(index1, Get(index2));
    PutObject(index1, GetObject(index2));
    Put(index2, s);
    PutObject(index2, object);
}

char16_t* TWideStrings::GetText() const {
    return StrNewW(GetTextStr().c_str());
}

void TWideStrings::SetText(const char16_t* text) {
    // A string view cannot be built from a null pointer, so null is turned into an empty text,
    // which clears the list.
    SetTextStr(text ? std::u16string_view(text) : std::u16string_view());
}

int TWideStrings::IndexOf(const WideString& s) const {
    for (int i = 0; i < GetCount(); ++i)
        if (CompareStrings(Get(i), s) == 0)
            return i;
    return -1;
}

void TWideStrings::LoadFromFile(const QString& fileName) {
    const QByteArray path = QFile::encodeName(fileName);
    // The system call leaves the reason for a failure in errno for the exception. O_CLOEXEC keeps
    // the descriptor from programs started through exec.
    int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw std::system_error(errno, std::system_category(),
                                "Cannot open file \"" + fileName.toStdString() + "\"");
    QFile file;
    // The QFile closes the descriptor only once this open has succeeded; until then it must be
    // closed by hand or it would leak.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw std::system_error(EIO, std::system_category(),
                                "Cannot open file \"" + fileName.toStdString() + "\"");
    }
    LoadFromStream(file);
}

void TWideStrings::LoadFromStream(QIODevice& stream) {
    UpdateScope update(*this);
    const QByteArray bytes = stream.readAll();
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.constData());
    const size_t n = size_t(bytes.size());
    WideString text;
    // The byte order mark picks the decoding and sets SaveUnicode, so a later save stays Unicode
    // or ANSI as loaded. The mark is not part of the text, and input under two bytes takes the
    // ANSI path.
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        SaveUnicode = true;
        const bool bigEndian = b[0] == 0xFE;
        text.resize((n - 2) / 2); // an odd last byte is no character
        // After FF FE the bytes 41 00 give 0x0041; after FE FF the same character is stored as 00
        // 41 and swapped first.
        for (size_t i = 0; i < text.size(); ++i) {
            uint8_t lo = b[2 + 2 * i], hi = b[3 + 2 * i];
            if (bigEndian)
                std::swap(lo, hi);
            text[i] = char16_t(lo | hi << 8);
        }
    } else {
        SaveUnicode = false;
        text = platform::ansiToWide(std::string_view(bytes.constData(), n));
    }
    SetTextStr(text);
}

void TWideStrings::Move(int curIndex, int newIndex) {
    if (curIndex == newIndex)
        return;
    // Both checked first: a failed re-insert after the delete would lose the string.
    if (curIndex < 0 || curIndex >= GetCount())
        Error(SListIndexError, curIndex);
    if (newIndex < 0 || newIndex >= GetCount())
        Error(SListIndexError, newIndex);
    UpdateScope update(*this);
    WideString s = Get(curIndex);
    void* object = GetObject(curIndex);
    Delete(curIndex);
    // newIndex is the position after the removal: moving 0 to 2 in a, b, c first leaves b, c and
    // then gives b, c, a.
    InsertObject(newIndex, s, object);
}

void TWideStrings::SaveToFile(const QString& fileName) {
    // The text is made whole first; the file is written only once the user allowed it.
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    SaveToStream(text);
    // SaveToStream returns normally when the conversion is declined; Saved still being false is
    // the only sign of it.
    if (!Saved)
        return;
    try {
        platform::writeFileAtomically(
            fileName.toStdString(),
            std::string_view(text.data().constData(), size_t(text.data().size())));
    } catch (const platform::EFileWriteError& e) {
        // Writing to the buffer has already set Saved, so a failed file write must take it back.
        Saved = false;
        throw EFCreateError(e.what());
    }
}

void TWideStrings::SaveToStream(QIODevice& stream) {
    // Stays false until the stream has taken everything, so a refusal and an exception both leave
    // it false.
    Saved = false;
    const WideString text = GetTextStr();
    // The handler is asked only for an ANSI save with a code unit above 255. Without a handler the
    // conversion goes ahead.
    if (!SaveUnicode && OnConfirmConversion &&
        std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 255; })) {
        bool allowed = true;
        OnConfirmConversion(this, allowed);
        if (!allowed)
            return;
    }
    if (SaveUnicode) {
        // Output is low byte first, even if the text was loaded from big-endian input.
        std::string bytes = "\xFF\xFE";
        bytes.reserve(2 + text.size() * 2);
        for (char16_t c : text) {
            bytes.push_back(char(c & 0xFF));
            bytes.push_back(char(c >> 8));
        }
        writeBytes(stream, bytes.data(), qint64(bytes.size()));
    } else {
        const std::string ansi = platform::wideToAnsi(text);
        writeBytes(stream, ansi.data(), qint64(ansi.size()));
    }
    Saved = true;
}

// The state change goes out before the count rises, because TWideStringList::Changing is silent
// once UpdateCount is above zero. Nested calls just raise the count.
void TWideStrings::BeginUpdate() {
    if (UpdateCount == 0)
        SetUpdateState(true);
    ++UpdateCount;
}

void TWideStrings::EndUpdate() {
    // The count falls first so that Changed can get through; in nested updates only the outermost
    // call reaches zero.
    --UpdateCount;
    if (UpdateCount == 0)
        SetUpdateState(false);
}

// Compares exactly, unlike IndexOf: "A" and "a" differ here. Objects are not compared.
bool TWideStrings::Equals(const TWideStrings& strings) const {
    if (GetCount() != strings.GetCount())
        return false;
    for (int i = 0; i < GetCount(); ++i)
        if (Get(i) != strings.Get(i))
            return false;
    return true;
}

int TWideStrings::IndexOfName(const WideString& name) const {
    for (int i = 0; i < GetCount(); ++i) {
        const WideString s = Get(i);
        size_t eq = s.find(u'=');
        // A string without "=" never matches, and GetValue relies on that.
        if (eq != WideString::npos &&
            CompareStrings(std::u16string_view(s).substr(0, eq), name) == 0)
            return i;
    }
    return -1;
}

int TWideStrings::IndexOfObject(const void* object) const {
    for (int i = 0; i < GetCount(); ++i)
        if (GetObject(i) == object)
            return i;
    return -1;
}

void TWideStrings::InsertObject(int index, const WideString& s, void* object) {
    Insert(index, s);
    PutObject(index, object);
}

// The first "=" ends the name, so "a=b=c" has the name "a". Without "=" the name is empty.
WideString TWideStrings::GetName(int index) const {
    const WideString s = Get(index);
    size_t eq = s.find(u'=');
    return eq == WideString::npos ? WideString() : s.substr(0, eq);
}

// The value starts behind the stored name's "=": a name equal under the locale may differ in
// length from the one asked for.
WideString TWideStrings::GetValue(const WideString& name) const {
    int i = IndexOfName(name);
    if (i < 0)
        return {};
    const WideString s = Get(i);
    // The search cannot fail here, since IndexOfName returns only entries that contain "=". For
    // "a=b=c" the value is "b=c".
    return s.substr(s.find(u'=') + 1);
}

void TWideStrings::SetValue(const WideString& name, const WideString& value) {
    int i = IndexOfName(name);
    // An empty value removes the entry; if the name is not in the list, nothing happens.
    if (value.empty()) {
        if (i >= 0)
            Delete(i);
        return;
    }
    const WideString entry = name + u"=" + value;
    if (i < 0)
        Add(entry); // directly: an empty placeholder would stay behind if Put were refused
    else
        Put(i, entry);
}

WideString TWideStrings::GetCommaText() const {
    const int n = GetCount();
    // Unquoted, a single empty string would give the same empty text as an empty list.
    if (n == 1 && Get(0).empty())
        return u"\"\"";
    WideString out;
    for (int i = 0; i < n; ++i) {
        if (i > 0)
            out.push_back(u',');
        const WideString s = Get(i);
        out += needsQuotes(s) ? WideQuotedStr(s, u'"') : s;
    }
    return out;
}

// Commas and blanks both separate items: "a b,,c" gives "a", "b", an empty string and "c". A comma
// at the very end adds no item.
void TWideStrings::SetCommaText(std::u16string_view text) {
    UpdateScope update(*this);
    Clear();
    const WideString buffer(text); // zero-terminated; scanning stops at the first 0
    const char16_t* p = buffer.c_str();
    while (isBlank(*p))
        ++p;
    while (*p) {
        WideString s;
        if (*p == u'"') {
            s = WideExtractQuotedStr(p, u'"');
        } else {
            const char16_t* start = p;
            while (*p > 32 && *p != u',')
                ++p;
            s.assign(start, p);
        }
        Add(s);
        while (isBlank(*p))
            ++p;
        if (*p == u',') {
            do
                ++p;
            while (isBlank(*p));
        }
    }
}

bool TWideStrings::ShouldWriteData(const TWideStrings* ancestor, bool ancestorIsOther) const {
    if (ancestorIsOther)
        return true;
    if (ancestor)
        return !Equals(*ancestor);
    return GetCount() > 0;
}

// A list holding just "A" becomes the bytes 1, 18, 1 0 0 0, 65 0, 0: list start, string kind,
// length in UTF-16 units, the character, list end.
void TWideStrings::WriteData(std::vector<uint8_t>& out) const {
    out.push_back(kValueList);
    for (int i = 0; i < GetCount(); ++i) {
        const WideString s = Get(i);
        out.push_back(kValueWString);
        uint32_t n = uint32_t(s.size());
        for (int k = 0; k < 4; ++k)
            out.push_back(uint8_t(n >> (8 * k)));
        for (char16_t c : s) {
            out.push_back(uint8_t(c & 0xFF));
            out.push_back(uint8_t(c >> 8));
        }
    }
    out.push_back(kValueNull);
}

void TWideStrings::ReadData(std::span<const uint8_t> data, size_t& pos) {
    if (pos >= data.size() || data[pos] != kValueList)
        damaged("no list");
    // Reading advances a local position, so damaged data throws while pos and the list are still
    // as they were.
    size_t p = pos + 1;
    std::vector<WideString> items;
    for (;;) {
        if (p >= data.size())
            damaged("list without its end");
        uint8_t kind = data[p++];
        if (kind == kValueNull)
            break;
        uint32_t n = 0;
        // This kind has a one-byte length and so holds at most 255 bytes; the other kinds use
        // four.
        if (kind == kValueString) {
            if (p >= data.size())
                damaged("length cut off");
            n = data[p++];
        } else if (kind == kValueLString || kind == kValueWString || kind == kValueUTF8String) {
            n = readLength(data, p);
        } else {
            damaged("not a string");
        }
        const size_t bytes = kind == kValueWString ? size_t(n) * 2 : size_t(n);
        // Comparing with the bytes left avoids overflow in p + bytes. The check also precedes the
        // allocation, so a damaged length cannot ask for more than the data could hold.
        if (bytes > data.size() - p)
            damaged("string cut off");
        const auto* chars = reinterpret_cast<const char*>(data.data() + p);
        if (kind == kValueWString) {
            WideString s(n, u'\0');
            for (size_t i = 0; i < n; ++i)
                s[i] = char16_t(data[p + 2 * i] | data[p + 2 * i + 1] << 8);
            items.push_back(std::move(s));
        } else if (kind == kValueUTF8String) {
            items.push_back(UTF8ToWideString(std::string_view(chars, n)));
        } else {
            items.push_back(platform::ansiToWide(std::string_view(chars, n)));
        }
        p += bytes;
    }
    // Only a complete value replaces the list.
    UpdateScope update(*this);
    Clear();
    for (const auto& s : items)
        Add(s);
    pos = p;
}

// ---- TWideStringList ----

TWideStringList::~TWideStringList() {
    OnChange = nullptr;
    OnChanging = nullptr;
}

// Tests against FCount and not the size of List, because slots from FCount on are spare.
void TWideStringList::CheckIndex(int index) const {
    if (index < 0 || index >= FCount)
        Error(SListIndexError, index);
}

WideString TWideStringList::Get(int index) const {
    CheckIndex(index);
    return List[size_t(index)].FString;
}

void* TWideStringList::GetObject(int index) const {
    CheckIndex(index);
    return List[size_t(index)].FObject;
}

void TWideStringList::Put(int index, const WideString& s) {
    // New text could belong at another place in the order. Objects play no part in it, so
    // PutObject has no such check.
    if (FSorted)
        Error(SSortedListError, 0);
    CheckIndex(index);
    Changing();
    List[size_t(index)].FString = s;
    Changed();
}

void TWideStringList::PutObject(int index, void* object) {
    CheckIndex(index);
    Changing();
    List[size_t(index)].FObject = object;
    Changed();
}

void TWideStringList::SetCapacity(int capacity) {
    if (capacity < FCount)
        Error(SListCapacityError, capacity);
    List.resize(size_t(capacity));
}

void TWideStringList::SetUpdateState(bool updating) {
    if (updating)
        Changing();
    else
        Changed();
}

void TWideStringList::SetLanguage(LCID language) {
    TWideStrings::SetLanguage(language);
    // Find's binary search needs the order of the current collator.
    if (FSorted && FCount > 1) {
        Changing();
        QuickSort(0, FCount - 1);
        Changed();
    }
}

// Duplicates matters only while sorted; otherwise the string is appended. If Find misses, index is
// the place that keeps the order, and with dupAccept a repeated string goes before its first
// equal.
int TWideStringList::Add(const WideString& s) {
    int index = FCount;
    if (FSorted && Find(s, index)) {
        if (Duplicates == dupIgnore)
            return index;
        if (Duplicates == dupError)
            Error(SDuplicateString, 0);
    }
    InsertItem(index, s);
    return index;
}

void TWideStringList::Clear() {
    if (FCount == 0)
        return;
    Changing();
    // The capacity is the size of List, so it drops to zero as well.
    List = {};
    FCount = 0;
    Changed();
}

void TWideStringList::Delete(int index) {
    CheckIndex(index);
    Changing();
    auto at = List.begin() + index;
    // Later items close the gap, and the vacated last slot is then emptied so it keeps no old
    // string or object. The capacity stays.
    std::move(at + 1, List.begin() + FCount, at);
    --FCount;
    List[size_t(FCount)] = {};
    Changed();
}

void TWideStringList::Exchange(int index1, int index2) {
    CheckIndex(index1);
    CheckIndex(index2);
    Changing();
    ExchangeItems(index1, index2);
    Changed();
}

int TWideStringList::IndexOf(const WideString& s) const {
    if (!FSorted)
        return TWideStrings::IndexOf(s);
    int index = 0;
    return Find(s, index) ? index : -1;
}

void TWideStringList::Insert(int index, const WideString& s) {
    // InsertItem itself does not check for sorting, which lets Add use it with a position from
    // Find. An index equal to FCount appends.
    if (FSorted)
        Error(SSortedListError, 0);
    if (index < 0 || index > FCount)
        Error(SListIndexError, index);
    InsertItem(index, s);
}

void TWideStringList::Move(int curIndex, int newIndex) {
    if (FSorted && curIndex != newIndex)
        Error(SSortedListError, 0);
    TWideStrings::Move(curIndex, newIndex);
}

// Binary search that also reports where s belongs: looking for "b" in "a", "c" returns false with
// index 1. With dupAccept it continues left after a hit, so in "a", "b", "b", "c" it returns the
// first "b", also 1.
bool TWideStringList::Find(const WideString& s, int& index) const {
    bool found = false;
    int l = 0, h = FCount - 1;
    while (l <= h) {
        int i = (l + h) / 2;
        int c = CompareStrings(List[size_t(i)].FString, s);
        if (c < 0) {
            l = i + 1;
        } else {
            h = i - 1;
            if (c == 0) {
                found = true;
                // h is already i - 1, so this ends the loop with index at the hit; without
                // dupAccept one match is enough.
                if (Duplicates != dupAccept)
                    l = i;
            }
        }
    }
    index = l;
    return found;
}

void TWideStringList::Sort() {
    if (!FSorted && FCount > 1) {
        Changing();
        QuickSort(0, FCount - 1);
        Changed();
    }
}

void TWideStringList::SetSorted(bool value) {
    if (FSorted == value)
        return;
    // Must run while FSorted is still false, since Sort does nothing on a sorted list. Turning
    // sorting off keeps the present order.
    if (value)
        Sort();
    FSorted = value;
}

void TWideStringList::Changed() {
    if (UpdateCount == 0 && OnChange)
        OnChange(this);
}

// Silent during an update; SetUpdateState sends one Changing at its start and one Changed at its
// end.
void TWideStringList::Changing() {
    if (UpdateCount == 0 && OnChanging)
        OnChanging(this);
}

void TWideStringList::Grow() {
    int capacity = int(List.size());
    // From empty the capacity runs 4, 8, 12, 28, 44, 60, 76 and then grows by a quarter, to 95.
    int delta = capacity > 64 ? capacity / 4 : capacity > 8 ? 16 : 4;
    SetCapacity(capacity + delta);
}

void TWideStringList::InsertItem(int index, const WideString& s) {
    Changing();
    // Growing comes before the iterator is taken, because resizing List can invalidate it. The
    // index must already be valid.
    if (FCount == int(List.size()))
        Grow();
    auto at = List.begin() + index;
    std::move_backward(at, List.begin() + FCount, List.begin() + FCount + 1);
    *at = {s, nullptr};
    ++FCount;
    Changed();
}

void TWideStringList::ExchangeItems(int index1, int index2) {
    std::swap(List[size_t(index1)], List[size_t(index2)]);
}

// The smaller part is sorted by recursion and the larger one in the loop, which gives the same
// order as always recursing on the left part but keeps the stack shallow.
void TWideStringList::QuickSort(int l, int r) {
    while (l < r) {
        int i = l, j = r;
        // A copy, because the exchanges below may move the middle item during the pass.
        const WideString pivot = List[size_t(l + r) / 2].FString;
        do {
            // The pivot's own item, and later the items already exchanged, stop both scans, so
            // they need no index check.
            while (CompareStrings(List[size_t(i)].FString, pivot) < 0)
                ++i;
            while (CompareStrings(List[size_t(j)].FString, pivot) > 0)
                --j;
            if (i <= j) {
                ExchangeItems(i, j);
                ++i;
                --j;
            }
        } while (i <= j);
        // Now j is below i: items l to j are not above the pivot, items i to r are not below it,
        // and an item between them equals it.
        if (j - l < r - i) {
            if (l < j)
                QuickSort(l, j);
            l = i;
        } else {
            if (i < r)
                QuickSort(i, r);
            r = j;
        }
    }
}
