#pragma once
// Lists of UTF-16 strings for the report engine's wide-text controls: the abstract TWideStrings
// and the concrete, optionally sorted TWideStringList. Not locked: one thread at a time.
#include "report/controls/widestrings/locale_ids.h"
#include "report/controls/widestrings/wide_text.h"

#include <QCollator>
#include <QString>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

class QIODevice;

// The class library's string-list error.
class EStringListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file could not be created or written.
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A stream did not take all that was written, or a streamed list value is damaged.
class EWideStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr const char* SListIndexError = "List index out of bounds (%d)";
inline constexpr const char* SSortedListError = "Operation not allowed on sorted list";
inline constexpr const char* SDuplicateString = "String list does not allow duplicates";
inline constexpr const char* SListCapacityError = "List capacity out of bounds (%d)";

enum TDuplicates { dupIgnore = 0, dupAccept = 1, dupError = 2 };

class TWideStrings;
using TConfirmConversionEvent = std::function<void(TWideStrings* sender, bool& allowed)>;
using TNotifyEvent = std::function<void(TWideStrings* sender)>;

// One entry of the class library's 8-bit string list, as the wide lists exchange with it.
struct TAnsiStringItem {
    std::string string;
    void* object = nullptr;
};
using TAnsiStrings = std::vector<TAnsiStringItem>;

class TWideStrings {
public:
    TWideStrings();
    virtual ~TWideStrings() = default;
    TWideStrings(const TWideStrings&) = delete;
    TWideStrings& operator=(const TWideStrings&) = delete;

    // Assigning a list to itself changes nothing.
    virtual void Assign(const TWideStrings& source);
    void Assign(const TAnsiStrings& source);
    void AssignTo(TWideStrings& dest) const { dest.Assign(*this); }
    void AssignTo(TAnsiStrings& dest) const;

    virtual WideString Get(int index) const = 0;
    virtual int GetCapacity() const { return GetCount(); }
    virtual int GetCount() const = 0;
    virtual void* GetObject(int) const { return nullptr; }
    virtual WideString GetTextStr() const;
    virtual void Put(int index, const WideString& s);
    virtual void PutObject(int, void*) {}
    virtual void SetCapacity(int) {}
    virtual void SetTextStr(std::u16string_view text);
    virtual void SetUpdateState(bool) {}
    virtual void SetLanguage(LCID language);
    virtual int Add(const WideString& s);
    virtual int AddObject(const WideString& s, void* object);
    virtual void AddStrings(const TAnsiStrings& strings);
    virtual void AddStrings(const TWideStrings& strings);
    virtual void Clear() = 0;
    virtual void Delete(int index) = 0;
    virtual void Exchange(int index1, int index2);
    // A StrNewW buffer (free it with StrDisposeW); null for an empty text.
    virtual char16_t* GetText() const;
    virtual int IndexOf(const WideString& s) const;
    virtual void Insert(int index, const WideString& s) = 0;
    // Throws std::system_error with the system's error when the file cannot be opened.
    virtual void LoadFromFile(const QString& fileName);
    virtual void LoadFromStream(QIODevice& stream);
    virtual void Move(int curIndex, int newIndex);
    // Writes a temporary file and renames it over the old one; a declined conversion leaves the
    // old file as it was.
    virtual void SaveToFile(const QString& fileName);
    virtual void SaveToStream(QIODevice& stream);
    virtual void SetText(const char16_t* text);

    void Append(const WideString& s) { Add(s); }
    void BeginUpdate();
    void EndUpdate();
    bool Equals(const TWideStrings& strings) const;
    int IndexOfName(const WideString& name) const;
    int IndexOfObject(const void* object) const;
    void InsertObject(int index, const WideString& s, void* object);
    WideString GetName(int index) const;
    WideString GetValue(const WideString& name) const;
    void SetValue(const WideString& name, const WideString& value);
    WideString GetCommaText() const;
    void SetCommaText(std::u16string_view text);
    [[noreturn]] void Error(const char* message, int data) const;

    // The "WideStrings" property of a component stream: a list of wide strings in the binary
    // form. Written when there is no ancestor and the list is not empty, or when the ancestor is
    // not an equal wide-string list (`ancestorIsOther`: an ancestor of another kind).
    static constexpr const char* kStreamPropertyName = "WideStrings";
    bool ShouldWriteData(const TWideStrings* ancestor, bool ancestorIsOther = false) const;
    void WriteData(std::vector<uint8_t>& out) const;
    // Reads one list value at `pos` (moved behind it) with Clear and Add per item.
    void ReadData(std::span<const uint8_t> data, size_t& pos);

    int Count() const { return GetCount(); }
    WideString operator[](int index) const { return Get(index); }
    LCID GetLanguage() const { return Language; }
    int GetUpdateCount() const { return UpdateCount; }

    bool Saved = false;
    bool SaveUnicode = false;
    TConfirmConversionEvent OnConfirmConversion;

protected:
    // Locale-aware, case ignored, under the list's language: negative, zero or positive.
    int CompareStrings(std::u16string_view s1, std::u16string_view s2) const;

    int UpdateCount = 0;

private:
    LCID Language = kLocaleEnglishUS;
    QCollator collator_;
};

struct TWideStringItem {
    WideString FString;
    void* FObject = nullptr; // never owned
};

class TWideStringList : public TWideStrings {
public:
    TWideStringList() = default;
    ~TWideStringList() override;

    WideString Get(int index) const override;
    int GetCapacity() const override { return int(List.size()); }
    int GetCount() const override { return FCount; }
    void* GetObject(int index) const override;
    void Put(int index, const WideString& s) override;
    void PutObject(int index, void* object) override;
    // Below the count raises the capacity error instead of dropping items still in use.
    void SetCapacity(int capacity) override;
    void SetUpdateState(bool updating) override;
    // A sorted list is sorted again under the new language.
    void SetLanguage(LCID language) override;
    int Add(const WideString& s) override;
    void Clear() override;
    void Delete(int index) override;
    void Exchange(int index1, int index2) override;
    int IndexOf(const WideString& s) const override;
    void Insert(int index, const WideString& s) override;
    // Refused on a sorted list before anything is removed.
    void Move(int curIndex, int newIndex) override;

    virtual bool Find(const WideString& s, int& index) const;
    virtual void Sort();

    bool Sorted() const { return FSorted; }
    void SetSorted(bool value);

    TDuplicates Duplicates = dupIgnore;
    TNotifyEvent OnChange;
    TNotifyEvent OnChanging;

protected:
    virtual void Changed();
    virtual void Changing();

private:
    void CheckIndex(int index) const;
    void Grow();
    void InsertItem(int index, const WideString& s);
    void ExchangeItems(int index1, int index2);
    void QuickSort(int l, int r);

    std::vector<TWideStringItem> List; // its size is the capacity
    int FCount = 0;
    bool FSorted = false;
};
