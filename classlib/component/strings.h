#pragma once
// The class library's string list of ANSI strings with an object per string. Streams as the
// defined property "Strings" (a list of strings), written when the list is not empty.
#include "classlib/component/component.h"

#include <QIODevice>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace classlib {

// What a sorted list does with a string it already holds (compared ignoring case).
enum class TDuplicates { dupIgnore, dupAccept, dupError };

// A file that cannot be read, or cannot be written, with its name.
class EFOpenError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EFCreateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A stream that fails while reading or writing.
class EStreamIOError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TStringList : public QObject, public TPersistent {
    Q_OBJECT
public:
    TStringList() = default;
    ~TStringList() override = default;

    int Count() const { return static_cast<int>(items_.size()); }
    // Index errors raise EComponentError "List index out of bounds (%d)".
    const std::string& Strings(int index) const;
    void Put(int index, const std::string& value);
    QObject* Objects(int index) const;
    void PutObject(int index, QObject* object);

    // A sorted list keeps its strings in case-insensitive order: Add places the string and obeys
    // Duplicates; Insert and Put raise EComponentError "Operation not allowed on sorted list".
    bool Sorted() const { return sorted_; }
    void SetSorted(bool value);
    TDuplicates Duplicates() const { return duplicates_; }
    void SetDuplicates(TDuplicates value) { duplicates_ = value; }
    // The index of the string in a sorted list, or where it would go (false then).
    bool Find(std::string_view value, int& index) const;
    void Sort();

    int Add(const std::string& value);
    int AddObject(const std::string& value, QObject* object);
    virtual void Insert(int index, const std::string& value);
    virtual void Delete(int index);
    virtual void Clear();
    void Assign(const TStringList& other);

    // Case-insensitive, as the class library compares list texts.
    int IndexOf(std::string_view value) const;
    int IndexOfObject(const QObject* object) const;
    // Name=value pairs.
    std::string Names(int index) const;
    int IndexOfName(std::string_view name) const;
    std::string Values(std::string_view name) const;

    // All strings, each ending in CR LF; setting splits at CR LF, CR or LF.
    std::string Text() const;
    void SetText(std::string_view text);

    // One string per line in the system's ANSI text. Loading replaces the list only once the
    // whole text was read: a file that cannot be opened raises EFOpenError, a failing stream
    // EStreamIOError, and the list stays as it was. Files are written to a temporary file that
    // replaces the old one only when complete (EFCreateError otherwise; the old file stays).
    void LoadFromFile(const QString& fileName);
    void LoadFromStream(QIODevice& stream);
    void SaveToFile(const QString& fileName) const;
    void SaveToStream(QIODevice& stream) const;

    void DefineProperties(TFiler& filer) override;

    // Called after the strings changed, however they were changed (a stream reading them
    // included): once per change, or once for all changes between BeginUpdate and the last
    // EndUpdate. The owner of a published list hears through it what was written into the list
    // it handed out.
    std::function<void()> OnChange;
    void BeginUpdate() { ++updateCount_; }
    void EndUpdate();

private:
    struct Item {
        std::string text;
        QObject* object = nullptr;
    };
    // Holds the change notice back for a batch of changes.
    struct Batch {
        explicit Batch(TStringList& list) : list(list) { list.BeginUpdate(); }
        ~Batch() { list.EndUpdate(); }
        TStringList& list;
    };
    void Check(int index) const;
    void Changed();
    std::vector<Item> items_;
    bool sorted_ = false;
    TDuplicates duplicates_ = TDuplicates::dupIgnore;
    int updateCount_ = 0;
    bool changedInUpdate_ = false;
};

} // namespace classlib
