#pragma once
// The class library's string list of ANSI strings with an object per string. Streams as the
// defined property "Strings" (a list of strings), written when the list is not empty.
#include "classlib/component/component.h"

#include <string>
#include <string_view>
#include <vector>

namespace classlib {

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

    void DefineProperties(TFiler& filer) override;

private:
    struct Item {
        std::string text;
        QObject* object = nullptr;
    };
    void Check(int index) const;
    std::vector<Item> items_;
};

} // namespace classlib
