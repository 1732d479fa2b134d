/*
 * Keeps an ordered list of ANSI strings, each with an optional object pointer, and converts it to
 * and from text, files and component streams. Changes to the strings or objects end in Changed,
 * which calls OnChange at once or, inside an update, leaves one notice for the last EndUpdate.
 * While the list is sorted, Add and IndexOf rely on the binary search in Find, so operations that
 * could break the order are refused. Loading parses into a separate list first and then takes over
 * its items.
 */
#include "classlib/component/strings.h"

#include "classlib/component/filer.h"
#include "platform/file_writer.h"
#include "platform/text_codec.h"

#include <QFile>
#include <algorithm>

namespace classlib {

void TStringList::Check(int index) const {
    if (index < 0 || index >= Count())
        throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
}

void TStringList::Changed() {
    if (updateCount_ > 0) {
        changedInUpdate_ = true;
        return;
    }
    if (OnChange)
        OnChange();
}

// Updates nest, and only the call that brings the count back to zero sends the notice. A surplus
// call does nothing, so the count cannot go negative.
void TStringList::EndUpdate() {
    if (updateCount_ > 0 && --updateCount_ == 0 && changedInUpdate_) {
        // Cleared before the notice, so that a handler which starts its own update begins with a
        // clean flag.
        changedInUpdate_ = false;
        Changed();
    }
}

// The reference points into the list and is valid only until the list changes.
const std::string& TStringList::Strings(int index) const {
    Check(index);
    return items_[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, const std::string& value) {
    // A replaced text could land out of order and mislead the binary search in Find. PutObject has
    // no such check because objects do not affect the order.
    if (sorted_)
        throw EComponentError("Operation not allowed on sorted list");
    Check(index);
    items_[static_cast<size_t>(index)].text = value;
    Changed();
}

QObject* TStringList::Objects(int index) const {
    Check(index);
    return items_[static_cast<size_t>(index)].object;
}

// The list stores the bare pointer and does not own the object: Delete and Clear drop it without
// destroying it.
void TStringList::PutObject(int index, QObject* object) {
    Check(index);
    items_[static_cast<size_t>(index)].object = object;
    Changed();
}

// Returns the index where the string now stands. With dupIgnore that is the index of the equal
// string already there, whose text stays as it was.
int TStringList::Add(const std::string& value) {
    if (!sorted_) {
        const int index = Count();
        Insert(index, value);
        return index;
    }
    int index = 0;
    if (Find(value, index)) {
        if (duplicates_ == TDuplicates::dupIgnore)
            return index;
        if (duplicates_ == TDuplicates::dupError)
            throw EComponentError("String list does not allow duplicates");
    }
    // Inserts directly because Insert refuses sorted lists. With dupAccept, Find has returned the
    // first equal string, so the new one goes in front of its equals.
    items_.insert(items_.begin() + index, Item{value, nullptr});
    Changed();
    return index;
}

// The batch turns the two changes into one notice. If Add found a duplicate to ignore, the
// existing string gets the new object.
int TStringList::AddObject(const std::string& value, QObject* object) {
    Batch batch(*this);
    const int index = Add(value);
    PutObject(index, object);
    return index;
}

void TStringList::Insert(int index, const std::string& value) {
    if (sorted_)
        throw EComponentError("Operation not allowed on sorted list");
    // Check does not fit here: an index equal to Count() is valid and appends.
    if (index < 0 || index > Count())
        throw EComponentError("List index out of bounds (" + std::to_string(index) + ")");
    items_.insert(items_.begin() + index, Item{value, nullptr});
    Changed();
}

void TStringList::Delete(int index) {
    Check(index);
    items_.erase(items_.begin() + index);
    Changed();
}

void TStringList::Clear() {
    if (items_.empty())
        return;
    items_.clear();
    Changed();
}

void TStringList::Assign(const TStringList& other) {
    // Without this, Clear would empty the source before it is copied.
    if (&other == this)
        return;
    Batch batch(*this);
    Clear();
    // Goes through Add, so a sorted target places the strings in its own order and applies its own
    // duplicates rule; the source's settings are not copied.
    for (const Item& item : other.items_)
        AddObject(item.text, item.object);
}

namespace {
int CompareAnsiText(std::string_view a, std::string_view b) {
    return platform::fromAnsi(a).compare(platform::fromAnsi(b), Qt::CaseInsensitive);
}

// The cheap tests come first; only texts of equal byte length that SameText does not match are
// decoded and compared.
bool SameAnsiText(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    if (SameText(a, b))
        return true;
    return platform::fromAnsi(a).compare(platform::fromAnsi(b), Qt::CaseInsensitive) == 0;
}
} // namespace

void TStringList::SetSorted(bool value) {
    if (value == sorted_)
        return;
    // The items must be in order before the flag is set, since Find trusts it. Turning sorting off
    // keeps the current order and sends no notice.
    if (value)
        Sort();
    sorted_ = value;
}

void TStringList::Sort() {
    // A stable sort keeps strings that differ only in case in their earlier order.
    std::stable_sort(items_.begin(), items_.end(), [](const Item& a, const Item& b) {
        return CompareAnsiText(a.text, b.text) < 0;
    });
    Changed();
}

// Needs items in CompareAnsiText order. The search goes on to the left after a match: for "b" in
// a, b, b, c it hits index 1, then tests index 0 and ends with lo = 1. For "bb" it ends at 3, the
// place to insert, and returns false.
bool TStringList::Find(std::string_view value, int& index) const {
    int lo = 0;
    int hi = Count() - 1;
    bool found = false;
    while (lo <= hi) {
        const int mid = (lo + hi) / 2;
        const int c = CompareAnsiText(items_[static_cast<size_t>(mid)].text, value);
        if (c < 0) {
            lo = mid + 1;
        } else {
            hi = mid - 1;
            if (c == 0)
                found = true; // the first of equal strings
        }
    }
    index = lo;
    return found;
}

int TStringList::IndexOf(std::string_view value) const {
    if (sorted_) {
        int index = 0;
        return Find(value, index) ? index : -1;
    }
    for (int i = 0; i < Count(); ++i)
        if (SameAnsiText(items_[static_cast<size_t>(i)].text, value))
            return i;
    return -1;
}

// A null object finds the first string that has none.
int TStringList::IndexOfObject(const QObject* object) const {
    for (int i = 0; i < Count(); ++i)
        if (items_[static_cast<size_t>(i)].object == object)
            return i;
    return -1;
}

// The name ends at the first '=': "a=b=c" has the name "a" and the value "b=c". A string without
// '=' gives an empty name.
std::string TStringList::Names(int index) const {
    const std::string& s = Strings(index);
    const auto eq = s.find('=');
    return eq == std::string::npos ? std::string() : s.substr(0, eq);
}

int TStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const std::string& s = items_[static_cast<size_t>(i)].text;
        const auto eq = s.find('=');
        if (eq != std::string::npos && SameAnsiText(std::string_view(s).substr(0, eq), name))
            return i;
    }
    return -1;
}

// An empty result means either no such name or an empty value; IndexOfName tells them apart.
std::string TStringList::Values(std::string_view name) const {
    const int i = IndexOfName(name);
    if (i < 0)
        return {};
    const std::string& s = items_[static_cast<size_t>(i)].text;
    return s.substr(s.find('=') + 1);
}

std::string TStringList::Text() const {
    std::string out;
    for (const Item& item : items_) {
        out += item.text;
        out += "\r\n";
    }
    return out;
}

void TStringList::SetText(std::string_view text) {
    Batch batch(*this);
    Clear();
    size_t i = 0;
    while (i < text.size()) {
        const size_t start = i;
        while (i < text.size() && text[i] != '\r' && text[i] != '\n')
            ++i;
        Add(std::string(text.substr(start, i - start)));
        // CR followed by LF counts as one break, so "a\r\n\r\nb" gives "a", "" and "b". A break at
        // the very end adds no empty string, which lets the output of Text read back without an
        // extra line.
        if (i < text.size() && text[i] == '\r')
            ++i;
        if (i < text.size() && text[i] == '\n')
            ++i;
    }
}

void TStringList::LoadFromStream(QIODevice& stream) {
    if (!stream.isReadable())
        throw EStreamIOError("Stream read error");
    const QByteArray data = stream.readAll();
    // The temporary list takes over the sorting rules, so its items arrive in valid order. It has
    // no OnChange, and if a duplicate raises an error, this list is still untouched.
    TStringList loaded;
    loaded.sorted_ = sorted_;
    loaded.duplicates_ = duplicates_;
    loaded.SetText(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    items_ = std::move(loaded.items_);
    Changed();
}

void TStringList::LoadFromFile(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError("Cannot open file \"" + fileName.toStdString() + "\". " +
                          file.errorString().toStdString());
    const QByteArray data = file.readAll();
    // readAll returns whatever it got, so a read that failed halfway shows only in the file's
    // error state.
    if (file.error() != QFileDevice::NoError)
        throw EFOpenError("Cannot read file \"" + fileName.toStdString() + "\". " +
                          file.errorString().toStdString());
    TStringList loaded;
    loaded.sorted_ = sorted_;
    loaded.duplicates_ = duplicates_;
    loaded.SetText(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    items_ = std::move(loaded.items_);
    Changed();
}

void TStringList::SaveToStream(QIODevice& stream) const {
    const std::string text = Text();
    // A short write counts as a failure too.
    if (!stream.isWritable() || stream.write(text.data(), static_cast<qint64>(text.size())) !=
                                    static_cast<qint64>(text.size()))
        throw EStreamIOError("Stream write error");
}

void TStringList::SaveToFile(const QString& fileName) const {
    try {
        // The text is built in full before the call, and the platform's error is turned into the
        // exception type that callers of this class expect.
        platform::writeFileAtomically(fileName.toStdString(), Text());
    } catch (const platform::EFileWriteError& e) {
        throw EFCreateError(e.what());
    }
}

void TStringList::DefineProperties(TFiler& filer) {
    filer.DefineProperty(
        "Strings",
        [this](TReader& reader) {
            reader.ReadListBegin();
            // The whole read sends one notice, when the batch ends. Strings go through Add, so a
            // sorted list orders them itself.
            Batch batch(*this);
            Clear();
            while (!reader.EndOfList())
                Add(reader.ReadString());
            reader.ReadListEnd();
        },
        [this](TWriter& writer) {
            writer.WriteListBegin();
            // Only the texts are stored; the objects are not streamed.
            for (const Item& item : items_)
                writer.WriteString(item.text);
            writer.WriteListEnd();
        },
        Count() > 0);
}

} // namespace classlib
