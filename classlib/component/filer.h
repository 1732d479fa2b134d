#pragma once
// Reading components from and writing them to component streams.
//
// TWriter turns a component tree into a StreamObject: published properties (base classes
// first, stream defaults left out), then the properties a class defines itself
// (DefineProperties), then its children (GetChildren). TReader does the reverse: it makes
// classes through the class registry, sets properties, binds references and events after the
// whole tree is read, and calls Loaded on every component it read. A failed read frees what it
// created and raises EReadError naming the object and the property.
#include "classlib/component/component.h"
#include "classlib/component/stream_value.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class QString;

namespace classlib {

class TReader;
class TWriter;
struct PropInfo;

class TFiler {
public:
    using ReaderProc = std::function<void(TReader&)>;
    using WriterProc = std::function<void(TWriter&)>;
    using BinaryReadProc = std::function<void(const std::vector<uint8_t>&)>;
    using BinaryWriteProc = std::function<std::vector<uint8_t>()>;

    virtual ~TFiler();
    // A property stored by the class itself; `hasData` says whether a writer stores it.
    virtual void DefineProperty(std::string_view name, const ReaderProc& read,
                                const WriterProc& write, bool hasData) = 0;
    virtual void DefineBinaryProperty(std::string_view name, const BinaryReadProc& read,
                                      const BinaryWriteProc& write, bool hasData) = 0;
    TComponent* Root() const { return root_; }

protected:
    TComponent* root_ = nullptr;
};

class TWriter : public TFiler {
public:
    TWriter();
    ~TWriter() override;

    StreamObject WriteRootComponent(TComponent* root);

    // Values, for the write procedures of defined properties.
    void WriteListBegin();
    void WriteListEnd();
    void WriteInteger(int64_t value);
    void WriteFloat(long double value);
    void WriteSingle(float value);
    void WriteCurrency(int64_t value); // in 1/10000
    void WriteDate(double value);
    void WriteString(const std::string& value); // ANSI
    void WriteWideString(const std::u16string& value);
    void WriteUTF8String(const std::string& value);
    void WriteIdent(const std::string& value);
    void WriteBoolean(bool value);
    void WriteValue(StreamValue value);

    void DefineProperty(std::string_view name, const ReaderProc& read, const WriterProc& write,
                        bool hasData) override;
    void DefineBinaryProperty(std::string_view name, const BinaryReadProc& read,
                              const BinaryWriteProc& write, bool hasData) override;

private:
    StreamObject WriteComponent(TComponent* component);
    void WriteProperties(TPersistent* instance, const std::string& prefix,
                         std::vector<StreamProperty>& out);
    void WriteProperty(TPersistent* instance, const PropInfo& prop, const std::string& prefix,
                       std::vector<StreamProperty>& out);
    std::string ReferenceName(TComponent* component) const;

    std::vector<StreamProperty>* defineTarget_ = nullptr;
    std::string definePrefix_;
    std::vector<std::vector<StreamValue>*> stack_;
};

class TReader : public TFiler {
public:
    TReader();
    ~TReader() override;

    // Reads `object` into `root`, or into a new instance of its class (owned by `owner`) when
    // `root` is null. Returns the root.
    TComponent* ReadRootComponent(const StreamObject& object, TComponent* root,
                                  TComponent* owner = nullptr);

    // Properties and children of the object being read; TComponent::ReadState calls it.
    void ReadData(TComponent* instance);
    TComponent* Owner() const { return root_; }
    TComponent* Parent() const { return parent_; }

    // Values, for the read procedures of defined properties.
    TValueType NextValue() const;
    bool EndOfList() const;
    void ReadListBegin();
    void ReadListEnd();
    int32_t ReadInteger();
    int64_t ReadInt64();
    long double ReadFloat();
    float ReadSingle();
    int64_t ReadCurrency();
    double ReadDate();
    std::string ReadString(); // ANSI; wide texts are converted
    std::u16string ReadWideString();
    std::string ReadIdent();
    bool ReadBoolean();
    const StreamValue& ReadValue();
    void SkipValue();

    [[noreturn]] void Error(const std::string& message) const;

    void DefineProperty(std::string_view name, const ReaderProc& read, const WriterProc& write,
                        bool hasData) override;
    void DefineBinaryProperty(std::string_view name, const BinaryReadProc& read,
                              const BinaryWriteProc& write, bool hasData) override;

private:
    struct Cursor {
        const std::vector<StreamValue>* list;
        size_t pos;
    };
    struct Fixup {
        TPersistent* instance;
        TComponent* holder;
        const PropInfo* prop;
        std::string path;
        bool method;
    };

    TComponent* ReadComponent(const StreamObject& object, TComponent* parent);
    void ReadProperty(TPersistent* instance, const StreamProperty& property);
    void ReadPropValue(TPersistent* instance, const PropInfo& prop, const StreamValue& value);
    void ReadCollection(QObject* collection, const StreamValue& value);
    [[noreturn]] void BadValue(const StreamValue& value) const;
    const StreamValue& Take(const char* expected);
    void RunDefined(const std::function<void()>& body, const StreamValue& value);
    void ResolveFixups();

    const StreamObject* current_ = nullptr;
    TComponent* parent_ = nullptr;
    TComponent* component_ = nullptr; // the component whose properties are being read
    std::string propName_;            // the property being read (for messages and definitions)
    std::string definedPath_; // a defined property's whole path ("Page.Values"), for messages
    const StreamValue* defineValue_ = nullptr;
    bool defineFound_ = false;
    std::vector<Cursor> cursors_;
    std::vector<TComponent*> loaded_;
    std::vector<TComponent*> created_;
    std::vector<Fixup> fixups_;
};

// Roots (forms, data modules) that references of the form "Root.Component" find.
void AddGlobalRoot(TComponent* root);
void RemoveGlobalRoot(TComponent* root);
TComponent* FindGlobalComponent(std::string_view name);
// The global roots in the order they were added (the screen's forms and data modules).
std::vector<TComponent*> GlobalRootList();
// Binds pending references to components of roots that exist now.
void GlobalFixupReferences();
// Drops pending references held by or into `component`; the component destructor calls it.
void RemoveFixupReferences(TComponent* component);

// Drops pending references held by a persistent that goes before its component (collection
// items).
void RemoveFixupInstance(TPersistent* instance);

// Identifiers of integer values (colours and the like), by table name. An integer property uses
// a table through Q_CLASSINFO("idents:Color", "TColor"): it is written as the identifier when its
// value has one, and read from either form.
void RegisterIntegerConsts(std::string_view table,
                           std::vector<std::pair<std::string, int64_t>> idents);

// Whole trees in either form.
StreamObject WriteComponentObject(TComponent* root);
std::vector<uint8_t> WriteComponentBinary(TComponent* root);
std::string WriteComponentText(TComponent* root);
// Binary or text form, told apart by their start.
TComponent* ReadComponentData(std::span<const uint8_t> data, TComponent* root,
                              TComponent* owner = nullptr);

// Component resource files: a resource header (type RCDATA, the class name in capitals)
// followed by the binary stream.
TComponent* ReadComponentResFile(const QString& fileName, TComponent* root,
                                 TComponent* owner = nullptr);
TComponent* ReadComponentRes(std::span<const uint8_t> data, TComponent* root,
                             TComponent* owner = nullptr);
// Written to a temporary file and renamed over the old one. Raises EStreamError.
void WriteComponentResFile(const QString& fileName, TComponent* root);
std::vector<uint8_t> WriteComponentRes(TComponent* root);

} // namespace classlib
